#include "ui/content_calls.h"

#include <exception>

#include "core/content.h"
#include "core/isolation.h"
#include "core/json.h"
#include "core/settings.h"
#include "ui/host/binding.h"
#include "ui/task.h"

namespace jev {
namespace {

// The version's place under the game directory and isolation of the settings file.
Result<ContentPlace> placeOf(const std::string& versionID) {
  Settings settings = LoadSettings();
  return contentPlace(resolveRootDir(settings.GameDir), versionID, settings.DefaultIsolate);
}

}  // namespace

void goListContent(const std::string& versionID, std::function<void(std::string)> reply) {
  startTask(TaskKind::Content, [versionID, reply] {
    // The page waits on this answer: a fault answers it too.
    std::string answer;
    try {
      Result<ContentPlace> place = placeOf(versionID);
      answer = place ? jsonWrite(toJSON(listContent(*place)), 0) : errorJSON(place.error());
    } catch (const std::exception& e) {
      answer = errorJSON(std::string("内部错误: ") + e.what());
    }
    reply(answer);
  });
}

std::string goSetModEnabled(const std::string& versionID, const std::string& file, bool enabled) {
  Result<ContentPlace> place = placeOf(versionID);
  if (!place) return errorJSON(place.error());
  Status st = setModEnabled(*place, file, enabled);
  return st ? "ok" : errorJSON(Error::wrap(enabled ? "启用模组失败" : "禁用模组失败", st.error()));
}

std::string goDeleteContent(const std::string& versionID, const std::string& kind, const std::string& file) {
  Result<ContentPlace> place = placeOf(versionID);
  if (!place) return errorJSON(place.error());
  Status st = deleteContent(*place, kind, file);
  return st ? "ok" : errorJSON(Error::wrap("删除失败", st.error()));
}

}  // namespace jev
