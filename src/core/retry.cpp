/*
 * Runs rounds over the candidate list. Each candidate gets policy.attempts tries with growing
 * pauses, and the first success or cancellation returns at once. Every failure is weighed against
 * the kept error. A new round starts only when a failure in that round was transient and rounds
 * remain.
 */
#include "core/retry.h"

#include <optional>
#include <thread>

#include "base/log.h"
#include "base/text.h"

namespace jev {

Status tryCandidates(const std::vector<std::string>& candidates, const RetryPolicy& policy, const AttemptFunc& attempt,
                     const PauseFunc& pause, const UpstreamFunc& upstream) {
  auto wait = [&](std::chrono::milliseconds d) {
    if (pause)
      pause(d);
    else
      std::this_thread::sleep_for(d);
  };
  std::optional<Error> last;
  bool lastUpstream = false;
  for (int round = 1;; round++) {
    bool transient = false;  // in this round
    for (size_t i = 0; i < candidates.size(); i++) {
      for (int n = 1; n <= policy.attempts; n++) {
        Status s = attempt(candidates[i], i);
        if (s || s.error().kind() == ErrorKind::Cancelled) return s;
        transient = transient || s.error().kind() == ErrorKind::Transient;
        // A mirror's failure does not replace the upstream's that tells as much.
        const bool fromUpstream = !upstream || upstream(candidates[i]);
        // Replaced when the new error is at least as telling, except that a mirror's error does
        // not displace an equally telling upstream one, e.g. an upstream 404 followed by a mirror
        // 404 keeps the upstream's.
        if (!last || (atLeastAsTelling(s.error(), *last) &&
                      (fromUpstream || !lastUpstream || !atLeastAsTelling(*last, s.error())))) {
          last = s.error();
          lastUpstream = fromUpstream;
        }
        // The pause follows every failed attempt, the last one included; e.g. kFileRetry waits
        // 300, 600 and 900 ms.
        if (policy.pauseStep.count() != 0) wait(n * policy.pauseStep);
      }
    }
    // Reached only when no attempt ran: an empty list, or attempts below 1.
    if (!last) return Error("无可用地址");
    if (!transient || round >= policy.rounds) return *last;
    // The pause grows each round: kMetadataRetry waits 300 ms after round 1 and 600 ms after round
    // 2, then returns after round 3.
    auto between = round * policy.roundPauseStep;
    logLine(strfmt("全部候选地址失败，%lld ms 后重试（第 %d/%d 轮）", static_cast<long long>(between.count()),
                   round + 1, policy.rounds));
    wait(between);
  }
}

}  // namespace jev
