// Events of one job (an install, a launch, a resource download) that carry its name, so the
// page can finish only that job's tasks and tell the player how it ended.
#pragma once

#include <string>
#include <string_view>

namespace jev {

// How a job ended: sent once, just before its window.onDone.
struct JobOutcome {
  std::string job;      // the job's name, as the page gave it
  std::string kind;     // "install", "launch" or "download"
  std::string version;  // the version id asked for; a download's file name
  bool ok = false;
  std::string message;  // success text, or the reason it stopped
  std::string installed;  // the version an install produced (a loader's own), "" otherwise
};

std::string outcomeJSON(const JobOutcome& o);

// window.onProgress(pct, name, job)
void uiJobProgress(const std::string& job, int pct, std::string_view name);
// window.onOutcome({...})
void uiOutcome(const JobOutcome& o);
// window.onDone(job)
void uiJobDone(const std::string& job);

}  // namespace jev
