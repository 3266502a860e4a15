#include "ui/version_settings_calls.h"

#include <optional>

#include "core/isolation.h"
#include "core/java_list.h"
#include "core/java_settings.h"
#include "core/json.h"
#include "core/settings.h"
#include "core/version_settings.h"
#include "ui/app_state.h"
#include "ui/bridge.h"

namespace jev {
namespace {

std::string gameRoot(const std::optional<Settings>& settings) {
  return resolveRootDir(settings ? settings->GameDir : "");
}

}  // namespace

std::string goGetVersionSettings(const std::string& id) {
  Result<VersionSettings> v = loadVersionSettings(gameRoot(appSettings()), id);
  if (!v) return errorJSON(v.error());
  return jsonWrite(versionSettingsJSON(*v), 0);
}

std::string goSaveVersionSettings(const std::string& id, const std::string& settingsJSON) {
  Result<VersionSettings> v = decodeVersionSettings(settingsJSON);
  if (!v) return errorJSON(v.error());
  if (Status saved = saveVersionSettings(gameRoot(appSettings()), id, *v); !saved)
    return errorJSON(Error::wrap("保存版本设置失败", saved.error()));
  return "ok";
}

std::string goListJavas() {
  std::optional<Settings> settings = appSettings();
  const std::string root = gameRoot(settings);
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const FoundJava& j : listJavas(runtimeDirFor(root, settings ? settings->JavaDir : "runtime"))) {
    out.push_back({{"path", j.path}, {"major", j.major}, {"vendor", j.vendor}, {"arch", j.arch}, {"source", j.source}});
  }
  return jsonWrite(out, 0);
}

}  // namespace jev
