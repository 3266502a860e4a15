// How one job (an install, a launch, a resource download) ended, as the page is
// told in onOutcome (page_events.h), so it can finish only that job's tasks.
#pragma once

#include <string>
#include <string_view>

namespace jev {

// How a job ended: sent once, just before its onDone.
struct JobOutcome {
  std::string job;      // the job's name, as the page gave it
  std::string kind;     // "install", "launch", "download", "update" (a version's mods), "modpack" or "export"
  std::string version;  // the version id asked for; a download's file name
  bool ok = false;
  std::string message;     // success text, or the reason it stopped
  std::string installed;   // the version an install produced (a loader's own), "" otherwise
  bool cancelled = false;  // the player cancelled it (then not ok)
};

// The longest message an outcome carries to the page; the rest is cut and marked.
inline constexpr size_t kMaxOutcomeMessageBytes = 4096;

// The outcome as the page's onOutcome takes it.
std::string outcomeJSON(const JobOutcome& o);

}  // namespace jev
