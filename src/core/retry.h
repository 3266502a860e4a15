// One place that walks mirror candidates and retries: the metadata fetch, the
// single-file download and the batch file differ only in their policy.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"

namespace jev {

// How each candidate is tried: `attempts` times, pausing `attempt × pauseStep`
// after each failed attempt (no pause for a zero step). When every candidate
// failed and one of that round's failures may pass on its own
// (ErrorKind::Transient), the whole list is tried again, `rounds` rounds at
// most, after a pause of `round × roundPauseStep`.
struct RetryPolicy {
  int attempts;
  std::chrono::milliseconds pauseStep;
  int rounds = 1;
  std::chrono::milliseconds roundPauseStep{0};
};

inline constexpr RetryPolicy kMetadataRetry{1, std::chrono::milliseconds(0), 3, std::chrono::milliseconds(300)};
inline constexpr RetryPolicy kFileRetry{3, std::chrono::milliseconds(300)};
inline constexpr RetryPolicy kBatchFileRetry{2, std::chrono::milliseconds(200)};

// How a retry pause is taken; empty means sleeping the calling thread.
using PauseFunc = std::function<void(std::chrono::milliseconds)>;

// One attempt on candidate number `index` (from 0) of the list.
using AttemptFunc = std::function<Status(const std::string& url, size_t index)>;

// Whether a candidate is the upstream address rather than a mirror of it.
using UpstreamFunc = std::function<bool(const std::string& url)>;

// Tries the candidates in order under `policy` until an attempt succeeds.
// Returns success, or the most telling attempt's error ("无可用地址" for no
// candidate): among equals the upstream's (as `upstream` tells; empty: every
// candidate is), then the later one. A cancelled attempt ends it at once.
// Pauses go to `pause`.
Status tryCandidates(const std::vector<std::string>& candidates, const RetryPolicy& policy, const AttemptFunc& attempt,
                     const PauseFunc& pause = {}, const UpstreamFunc& upstream = {});

}  // namespace jev
