/*
 * Runs bound-call work on detached threads and turns any exception escaping that work into a page
 * event chosen by the task's kind. startTask wraps the body, and reportTaskFault is reached only
 * when the body threw.
 */
#include "ui/task.h"

#include <exception>
#include <thread>

#include "ui/page_events.h"

namespace jev {

// Kinds whose page waits for a closing event get one: Pipeline and ResourceDownload end with
// uiDone, and SignIn ends with a failed uiLoginDone.
void reportTaskFault(TaskKind kind, const std::string& fault, const std::string& projectID) {
  std::string internal = "内部错误: " + fault;
  switch (kind) {
    case TaskKind::Pipeline:
    case TaskKind::ResourceDownload:
      uiLog("[PANIC] " + fault);
      uiDone();
      break;
    case TaskKind::ManifestFetch:
      uiVersionsError(internal);
      break;
    case TaskKind::Search:
      uiSearchError(internal);
      break;
    case TaskKind::ResourceVersions:
      uiResourceVersionsError(internal);
      break;
    case TaskKind::Translation:
      uiTranslateError(projectID, internal);
      break;
    case TaskKind::SignIn:
      uiLog("[PANIC] " + fault);
      uiLoginDone(false, "", internal);
      break;
    case TaskKind::Content:
      uiLog("[PANIC] " + fault);
      break;
  }
}

void startTask(TaskKind kind, std::function<void()> body, std::string projectID) {
  std::thread([kind, body = std::move(body), projectID = std::move(projectID)] {
    std::string fault;
    try {
      body();
      return;
    } catch (const std::exception& e) {
      fault = e.what();
    } catch (...) {
      fault = "unknown failure";
    }
    // An exception leaving a std::thread's function ends the process through std::terminate, so a
    // report that throws is swallowed here.
    try {
      reportTaskFault(kind, fault, projectID);
    } catch (...) {
      // Nothing is left to tell: the report itself failed.
    }
  }).detach();
}

}  // namespace jev
