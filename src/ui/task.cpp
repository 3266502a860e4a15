#include "ui/task.h"

#include <exception>
#include <thread>

#include "core/json.h"
#include "ui/bridge.h"

namespace jev {

void reportTaskFault(TaskKind kind, const std::string& fault, const std::string& projectID) {
  std::string internal = jsonString("内部错误: " + fault);
  switch (kind) {
    case TaskKind::Pipeline:
    case TaskKind::ResourceDownload:
      uiLog("[PANIC] " + fault);
      uiDone();
      break;
    case TaskKind::ManifestFetch:
      pushJS("window.onVersionsError && window.onVersionsError(" + internal + ")");
      break;
    case TaskKind::Search:
      pushJS("window.onSearchError && window.onSearchError(" + internal + ")");
      break;
    case TaskKind::ResourceVersions:
      pushJS("window.onResourceVersionsError && window.onResourceVersionsError(" + internal + ")");
      break;
    case TaskKind::Translation:
      pushJS("window.onTranslateError && window.onTranslateError(" + jsonString(projectID) + ", " + internal + ")");
      break;
    case TaskKind::SignIn:
      uiLog("[PANIC] " + fault);
      pushJS("window.onLoginDone && window.onLoginDone({\"error\":" + internal + ",\"playerName\":\"\",\"success\":false})");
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
    try {
      reportTaskFault(kind, fault, projectID);
    } catch (...) {
      // Nothing is left to tell: the report itself failed.
    }
  }).detach();
}

}  // namespace jev
