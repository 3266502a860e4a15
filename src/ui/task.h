// Background tasks started by bound calls. A task never runs on the UI
// thread, any number may run at once, and a fault inside one (an exception
// or anything else that escapes it) is caught and reported by its kind.
#pragma once

#include <functional>
#include <string>

namespace jev {

enum class TaskKind {
  Pipeline,          // install and launch
  ResourceDownload,  // a community file into the game directory
  ManifestFetch,
  Search,
  ResourceVersions,
  Translation,
  SignIn,
  Content,  // a version's content panel: listings, mod updates
};

// Runs `body` on a thread of its own. `projectID` names the project of a
// translation task, for its fault report.
void startTask(TaskKind kind, std::function<void()> body, std::string projectID = "");

// What the page is told when a task of `kind` faults with text `fault`.
void reportTaskFault(TaskKind kind, const std::string& fault, const std::string& projectID);

}  // namespace jev
