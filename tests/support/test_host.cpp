/*
 * Runs a fake UI thread for tests. dispatch queues functions that loop runs one at a time on ui_,
 * and evaluate records each pushed script. One mutex and one condition variable guard the queue,
 * the scripts and each waiter's flag. call and drain block until the UI thread signals, so calling
 * them from that thread would never return. File helpers cover temporary directories, whole-file
 * reads and writes, and a byte flip that keeps the write time.
 */
#include "support/test_host.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "core/fs.h"
#include "platform/file.h"
#include "support/whole_file.h"

namespace jev::test {

TestHost::TestHost() : ui_([this] { loop(); }) {}

TestHost::~TestHost() {
  {
    std::lock_guard lock(mu_);
    // stop_ is set under the lock so the waiting loop cannot miss it.
    stop_ = true;
  }
  cv_.notify_all();
  ui_.join();
}

void TestHost::loop() {
  std::unique_lock lock(mu_);
  for (;;) {
    cv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
    // An empty queue here means stop_ is set. Work queued before stopping still runs first.
    if (queue_.empty()) return;
    auto fn = std::move(queue_.front());
    queue_.pop_front();
    // The lock is released while fn runs, so fn may evaluate scripts or dispatch more work.
    // notify_all afterwards lets every waiter recheck its condition.
    lock.unlock();
    fn();
    lock.lock();
    cv_.notify_all();
  }
}

void TestHost::navigate(const std::string&) {}
void TestHost::loadHTML(const std::string&) {}

void TestHost::evaluate(const std::string& js) {
  std::lock_guard lock(mu_);
  scripts_.push_back(js);
  cv_.notify_all();
}

void TestHost::dispatch(std::function<void()> fn) {
  std::lock_guard lock(mu_);
  queue_.push_back(std::move(fn));
  cv_.notify_all();
}

std::string TestHost::call(const std::string& name, const std::string& jsonArgs) {
  std::string out;
  bool finished = false;
  dispatch([&] {
    // The reply may come after the dispatched function returns. out and finished stay valid
    // because call blocks until finished is set.
    Host::call(name, jsonArgs, [&](CallReply r) {
      std::lock_guard lock(mu_);
      out = r.rejected ? "reject: " + r.text : r.text;
      finished = true;
      cv_.notify_all();
    });
  });
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return finished; });
  return out;
}

std::vector<std::string> TestHost::scripts() {
  std::lock_guard lock(mu_);
  return scripts_;
}

bool TestHost::waitFor(const std::function<bool(const std::vector<std::string>&)>& pred, double seconds) {
  std::unique_lock lock(mu_);
  // Every script push and finished task notifies, so the predicate is rechecked each time. The
  // result is false only on timeout.
  return cv_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return pred(scripts_); });
}

bool TestHost::waitForGameExit(size_t from, double seconds) {
  return waitFor(
      [&](const std::vector<std::string>& s) {
        // from is clamped to the current count, so an index past the end scans nothing.
        return std::any_of(s.begin() + static_cast<std::ptrdiff_t>(std::min(from, s.size())), s.end(),
                           [](const std::string& x) { return x.rfind("window.onGameExit", 0) == 0; });
      },
      seconds);
}

// The queue is FIFO, so done is set only after all work queued before drain has run.
void TestHost::drain() {
  bool done = false;
  dispatch([&] {
    std::lock_guard lock(mu_);
    done = true;
  });
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return done; });
}

TempDir::TempDir() {
  auto made = platform::makeTempDir("jev-test-");
  // A failed temporary directory leaves path_ empty.
  path_ = made ? *made : "";
}

TempDir::~TempDir() {
  std::error_code ec;
  // Owner permissions are added back first, so a tree a test made read-only still gets removed.
  // Errors are ignored.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string slurp(const std::string& path) { return readWholeFile(toPath(path)); }

void spit(const std::string& path, const std::string& data) {
  std::filesystem::create_directories(toPath(path).parent_path());
  // A write failure is not reported.
  std::ofstream(toPath(path), std::ios::binary) << data;
}

// Returns false when offset is at or past the end. XOR with 0x5a always changes the byte, e.g.
// 0x41 becomes 0x1b. The size and write time stay the same while the content differs.
bool damageKeepingWriteTime(const std::string& path, size_t offset) {
  std::string bytes = slurp(path);
  if (offset >= bytes.size()) return false;
  auto flip = [&] {
    std::fstream f(toPath(path), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(offset));
    f.put(static_cast<char>(bytes[offset] ^ 0x5a));
    return f.good();
  };
#ifdef _WIN32
  // std::filesystem reads and sets file times in whole seconds with this
  // toolchain, and the launcher's stamps hold 100 ns units.
  HANDLE h = CreateFileW(toPath(path).c_str(), GENERIC_READ | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  FILETIME written{};
  // Short-circuits: the byte is flipped only after the time is read, and the time is set back only
  // after a successful flip.
  bool ok = GetFileTime(h, nullptr, nullptr, &written) && flip() && SetFileTime(h, nullptr, nullptr, &written);
  CloseHandle(h);
  return ok;
#else
  std::error_code ec;
  const auto written = std::filesystem::last_write_time(toPath(path), ec);
  if (ec || !flip()) return false;
  std::filesystem::last_write_time(toPath(path), written, ec);
  return !ec;
#endif
}

std::string testData(const std::string& rel) { return std::string(JEV_SOURCE_DIR) + "/tests/data/" + rel; }

std::vector<nlohmann::json> pushedCalls(const std::vector<std::string>& scripts, const std::string& prefix) {
  std::vector<nlohmann::json> out;
  for (const auto& s : scripts)
    if (s.rfind(prefix, 0) == 0)
      out.push_back(nlohmann::json::parse(s.substr(prefix.size(), s.size() - prefix.size() - 1)));
  return out;
}

}  // namespace jev::test
