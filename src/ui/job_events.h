// How one job (an install, a launch, a resource download) ended, as the page is
// told in onOutcome (page_events.h), so it can finish only that job's tasks.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace jev {

// How a job ended: sent once, just before its onDone.
struct JobOutcome {
  std::string job;      // the job's name, as the page gave it
  std::string kind;     // "install", "launch", "download", "update" (a version's mods), "modpack" or "export"
  std::string version;  // the version id asked for; a download's file name
  bool ok = false;
  std::string message;     // success text, or the reason it stopped in the player's words
  std::string installed;   // the version an install produced (a loader's own), "" otherwise
  std::string detail{};    // a failure's technical text (addresses, statuses, system errors), or ""
  bool retry = false;      // whether the page offers to run the same job again
  bool cancelled = false;  // the player cancelled it (then not ok)
};

// Fills a failed outcome from the error that ended the job: the player's
// sentence, the detail and whether a retry may pass (core/player_error.h);
// the detail goes to the log.
void tellFailure(JobOutcome& out, const Error& e);

// Marks a job the player cancelled, whatever step the cancel stopped: the
// message says just that, with nothing to explain or retry.
void tellCancelled(JobOutcome& out, std::string message);

// The longest message an outcome carries to the page; the rest is cut and marked.
inline constexpr size_t kMaxOutcomeMessageBytes = 4096;

// The outcome as the page's onOutcome takes it.
std::string outcomeJSON(const JobOutcome& o);

}  // namespace jev
