#include "ui/version_calls.h"

#include <memory>
#include <nlohmann/json.hpp>

#include "core/installed.h"
#include "core/json.h"
#include "core/version.h"
#include "ui/app_state.h"
#include "ui/bridge.h"
#include "ui/task.h"

namespace jev {
namespace {

void fetchVersions() {
  Result<VersionManifest> manifest = FetchManifest();
  if (!manifest) {
    uiVersionsError(manifest.error().message());
    return;
  }
  auto versions = std::make_shared<const std::vector<VersionEntry>>(std::move(manifest->Versions));
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (const VersionEntry& e : *versions) {
    items.push_back({{"id", e.ID}, {"type", e.Type}, {"releaseTime", e.ReleaseTime}, {"url", e.URL}});
  }
  {
    AppState& st = appState();
    std::lock_guard lock(st.mu);
    st.versions = std::move(versions);
  }
  uiVersions(items);
}

}  // namespace

std::string goFetchVersions() {
  startTask(TaskKind::ManifestFetch, fetchVersions);
  return "ok";
}

std::string goListInstalledVersions() {
  std::optional<Settings> settings = appSettings();
  Result<Nullable<std::vector<InstalledVersion>>> list = ListInstalledVersions(settings ? settings->GameDir : "");
  if (!list) return errorJSON(list.error());
  if (list->isNull()) return "null";
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (const InstalledVersion& v : *list) {
    items.push_back({{"id", v.ID},
                     {"type", v.Type},
                     {"releaseTime", v.ReleaseTime},
                     {"loader", v.Loader},
                     {"loaderVersion", v.LoaderVersion},
                     {"gameVersion", v.GameVersion}});
  }
  return jsonWrite(items, 0);
}

}  // namespace jev
