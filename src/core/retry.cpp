#include "core/retry.h"

#include <optional>
#include <thread>

namespace jev {

Status tryCandidates(const std::vector<std::string>& candidates, const RetryPolicy& policy,
                     const AttemptFunc& attempt, const PauseFunc& pause) {
  std::optional<Error> last;
  for (size_t i = 0; i < candidates.size(); i++) {
    for (int n = 1; n <= policy.attempts; n++) {
      Status s = attempt(candidates[i], i);
      if (s) return s;
      if (!last || atLeastAsTelling(s.error(), *last)) last = s.error();
      if (policy.pauseStep.count() == 0) continue;
      auto wait = n * policy.pauseStep;
      if (pause)
        pause(wait);
      else
        std::this_thread::sleep_for(wait);
    }
  }
  if (!last) return Error("无可用地址");
  return *last;
}

}  // namespace jev
