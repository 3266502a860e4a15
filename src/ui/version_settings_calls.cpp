/*
 * Bound calls over one version's settings and the available Javas. Settings are loaded, decoded
 * and saved under the game root resolved from the app settings. The Java listing runs on a
 * detached thread and answers through a callback.
 */
#include "ui/version_settings_calls.h"

#include <exception>
#include <optional>
#include <thread>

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

// Without app settings the empty text goes to resolveRootDir, and whatever root it picks is used
// as is.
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

void goListJavas(std::function<void(std::string)> reply) {
  std::optional<Settings> settings = appSettings();
  // With no app settings the Java directory is "runtime", which runtimeDirFor combines with the
  // game root.
  const std::string runtimes = runtimeDirFor(gameRoot(settings), settings ? settings->JavaDir : "runtime");
  // Asking a Java it has not seen before runs it: the window stays responsive meanwhile.
  std::thread([runtimes, reply = std::move(reply)] {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    // reply is called once on this thread: with the error object if listJavas throws a
    // std::exception, dropping any Javas gathered so far, and otherwise with the full array.
    try {
      for (const FoundJava& j : listJavas(runtimes)) {
        out.push_back(
            {{"path", j.path}, {"major", j.major}, {"vendor", j.vendor}, {"arch", j.arch}, {"source", j.source}});
      }
    } catch (const std::exception& e) {
      return reply(errorJSON(std::string("内部错误: ") + e.what()));
    }
    reply(jsonWrite(out, 0));
  }).detach();
}

}  // namespace jev
