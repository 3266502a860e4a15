// The order in which one install tries the download sources.
//
// The `mirror` setting picks it: "auto" starts from the usual candidate
// order and lets what this install measures of each host (failures, and the
// bytes per second of its transfers, time to first byte included) rearrange
// the hosts; "bmclapi" and "hkmc" put that mirror first; "official" leaves
// the mirrors out and uses the upstream hosts alone. Whatever the setting, a
// host that fails or answers wrong content goes behind the others for the
// rest of the install.
//
// An install makes one MirrorOrder and installs it on its thread with
// MirrorRun; httpGet and NewDownloader pick it up from there, and a
// Downloader carries it to its worker threads. Outside an install the
// candidate order is the usual one.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/error.h"
#include "core/retry.h"

namespace jev {

class MirrorOrder {
 public:
  // `setting` is the `mirror` setting; an unknown value acts as "auto".
  explicit MirrorOrder(const std::string& setting);

  // `candidates` in the order to try them now.
  std::vector<std::string> arrange(const std::vector<std::string>& candidates) const;

  // One attempt on `url` ended: `bytes` fetched in `seconds`, or a failure.
  void record(const std::string& url, bool ok, double seconds, int64_t bytes);

  // The line that tells the player which sources are used, in which order.
  std::string describe() const;

  const std::string& setting() const { return setting_; }

 private:
  struct HostStats {
    int failures = 0;
    int64_t bytes = 0;
    double seconds = 0;
  };

  std::string setting_;
  std::vector<std::string> preferred_;  // mirror hosts that go first
  bool official_ = false;
  bool measured_ = false;  // "auto": measurements reorder healthy hosts
  mutable std::mutex mu_;
  std::map<std::string, HostStats> stats_;
};

// Scheme and host of `url` ("https://host"), the unit the order works on.
std::string urlHost(const std::string& url);

// Makes `order` the current install's order on this thread while it lives.
class MirrorRun {
 public:
  explicit MirrorRun(std::shared_ptr<MirrorOrder> order);
  ~MirrorRun();
  MirrorRun(const MirrorRun&) = delete;
  MirrorRun& operator=(const MirrorRun&) = delete;

 private:
  friend std::shared_ptr<MirrorOrder> currentMirrorOrder();
  std::shared_ptr<MirrorOrder> order_;
  MirrorRun* previous_;
};

// The order of the install running on this thread, or null.
std::shared_ptr<MirrorOrder> currentMirrorOrder();

// An attempt that tells how many bytes it fetched.
using MeasuredAttempt = std::function<Result<int64_t>(const std::string& url, size_t index)>;

// tryCandidates over `candidates` as `order` arranges them (as given when
// null), with every attempt's outcome recorded in `order`.
Status tryArranged(MirrorOrder* order, const std::vector<std::string>& candidates, const RetryPolicy& policy,
                   const MeasuredAttempt& attempt, const PauseFunc& pause = {});

}  // namespace jev
