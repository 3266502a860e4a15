/*
 * Orders download candidates per install, host by host. A named setting pulls its mirrors forward,
 * "official" drops the mirror hosts, and every setting pushes failing hosts back. MirrorOrder
 * keeps per-host failure and transfer totals under a mutex. tryArranged feeds those totals by
 * timing each attempt. MirrorRun publishes an order as the thread's current one and chains to any
 * run it shadows.
 */
#include "core/mirror_order.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <utility>

#include "base/text.h"
#include "core/mirror.h"

namespace jev {

namespace {

// A plain pointer: with mingw-w64's emulated thread-local storage, a
// thread_local's destructor runs after its storage is freed at thread exit.
thread_local MirrorRun* current = nullptr;

// The mirror hosts a named choice puts first (hosts as urlHost gives them).
std::vector<std::string> namedMirror(const std::string& setting) {
  // These entries are compared with urlHost's output, which has the same scheme-and-host form as
  // the MirrorHosts entries.
  if (setting == "bmclapi") return {MirrorHosts[0], MirrorHosts[1]};
  if (setting == "hkmc") return {MirrorHosts[2]};
  return {};
}

std::string bareHost(const std::string& hostURL) {
  auto p = hostURL.find("://");
  return p == std::string::npos ? hostURL : hostURL.substr(p + 3);
}

std::string joinHosts(const std::vector<std::string>& hosts) {
  std::vector<std::string> bare;
  for (const auto& h : hosts) bare.push_back(bareHost(h));
  return join(bare, " > ");
}

}  // namespace

std::string urlHost(const std::string& url) {
  auto scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  auto slash = url.find('/', scheme + 3);
  return slash == std::string::npos ? url : url.substr(0, slash);
}

MirrorOrder::MirrorOrder(const std::string& setting) : setting_(setting) {
  preferred_ = namedMirror(setting);
  official_ = setting == "official";
  // Any setting that names no mirror and is not "official" is measured, and describe reports it as
  // "auto".
  measured_ = preferred_.empty() && !official_;
  if (measured_) setting_ = "auto";
}

std::vector<std::string> MirrorOrder::arrange(const std::vector<std::string>& candidates) const {
  std::vector<std::string> out;
  if (official_) {
    const std::set<std::string> mirrors(MirrorHosts.begin(), MirrorHosts.end());
    for (const auto& u : candidates) {
      if (!mirrors.count(urlHost(u))) out.push_back(u);
    }
    // A file only a mirror has is still fetched rather than lost.
    if (out.empty()) out = candidates;
  } else {
    out = candidates;
  }
  auto rank = [&](const std::string& u) {
    auto it = std::find(preferred_.begin(), preferred_.end(), urlHost(u));
    return it == preferred_.end() ? preferred_.size() : static_cast<size_t>(it - preferred_.begin());
  };
  // Stable sorts keep the incoming order among equals. This one moves preferred hosts forward in
  // preferred_ order, and every other host gets rank preferred_.size().
  std::stable_sort(out.begin(), out.end(), [&](const auto& a, const auto& b) { return rank(a) < rank(b); });

  std::map<std::string, HostStats> stats;
  {
    std::lock_guard lock(mu_);
    // The stats are copied so the sorts below work on one consistent snapshot without holding the
    // lock.
    stats = stats_;
  }
  auto failures = [&](const std::string& u) {
    auto it = stats.find(urlHost(u));
    return it == stats.end() ? 0 : it->second.failures;
  };
  // Fewer failures come first, and the preferred rank is kept within each failure count. Example:
  // A, B, C with one failure on B gives A, C, B.
  std::stable_sort(out.begin(), out.end(), [&](const auto& a, const auto& b) { return failures(a) < failures(b); });
  if (!measured_) return out;

  // Healthy hosts with measurements trade places by speed; the others keep theirs.
  auto rate = [&](const std::string& u) {
    auto it = stats.find(urlHost(u));
    // A host with any failure, or without positive byte and time totals, gets -1 and keeps its
    // slot.
    if (it == stats.end() || it->second.failures > 0 || it->second.seconds <= 0 || it->second.bytes <= 0) return -1.0;
    return static_cast<double>(it->second.bytes) / it->second.seconds;
  };
  std::vector<size_t> slots;
  std::vector<std::string> measured;
  for (size_t i = 0; i < out.size(); i++) {
    if (rate(out[i]) >= 0) {
      slots.push_back(i);
      measured.push_back(out[i]);
    }
  }
  std::stable_sort(measured.begin(), measured.end(), [&](const auto& a, const auto& b) { return rate(a) > rate(b); });
  // The measured URLs, sorted by rate, go back into the slots they held. Example: A at 500 KB/s, B
  // unmeasured and C at 2 MB/s give C, B, A.
  for (size_t k = 0; k < slots.size(); k++) out[slots[k]] = measured[k];
  return out;
}

void MirrorOrder::record(const std::string& url, bool ok, double seconds, int64_t bytes) {
  std::lock_guard lock(mu_);
  HostStats& s = stats_[urlHost(url)];
  if (!ok) {
    // A failure adds nothing to bytes or seconds, so a host's rate stays an average over its
    // successful transfers only.
    s.failures++;
    return;
  }
  s.bytes += bytes;
  s.seconds += seconds;
}

std::string MirrorOrder::describe() const {
  if (official_) return "下载源: 官方源（只用官方地址，不用镜像）";
  if (setting_ == "bmclapi") return "下载源: BMCLAPI 优先（" + joinHosts(preferred_) + "，其后为其余来源）";
  if (setting_ == "hkmc") return "下载源: 光速镜像 优先（" + joinHosts(preferred_) + "，其后为其余来源）";
  return "下载源: 自动选择（起始顺序 " + joinHosts(MirrorHosts) + "，本次按失败与实测速度调整）";
}

MirrorRun::MirrorRun(std::shared_ptr<MirrorOrder> order)
    : order_(std::move(order)), previous_(std::exchange(current, this)) {}

MirrorRun::~MirrorRun() { current = previous_; }

// Returns a shared_ptr copy, so whoever holds it keeps the order alive after the run ends.
std::shared_ptr<MirrorOrder> currentMirrorOrder() { return current ? current->order_ : nullptr; }

Status tryArranged(MirrorOrder* order, const std::vector<std::string>& candidates, const RetryPolicy& policy,
                   const MeasuredAttempt& attempt, const PauseFunc& pause) {
  // When every address fails alike, the player is told what the source itself answered.
  const UpstreamFunc upstream = [](const std::string& url) { return !isMirrorURL(url); };
  if (!order) {
    // Without an order the byte count is dropped and the candidates are tried as given.
    return tryCandidates(
        candidates, policy, [&](const std::string& url, size_t i) { return attempt(url, i).status(); }, pause,
        upstream);
  }
  return tryCandidates(
      order->arrange(candidates), policy,
      [&](const std::string& url, size_t i) -> Status {
        auto start = std::chrono::steady_clock::now();
        Result<int64_t> r = attempt(url, i);
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // A local fault (disk full, no rights) or a cancel says nothing about the host.
        if (r || (r.error().kind() != ErrorKind::LocalFile && r.error().kind() != ErrorKind::Cancelled))
          order->record(url, r.ok(), secs, r ? *r : 0);
        return r.status();
      },
      pause, upstream);
}

}  // namespace jev
