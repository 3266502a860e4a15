/*
 * Bound calls over game versions. The manifest is fetched on a ManifestFetch task and published
 * into the shared AppState. The installed-list, delete and open-folder calls run synchronously
 * against the configured game directory and answer with JSON text, "ok" or an error object.
 * Missing settings pass an empty game directory down.
 */
#include "ui/version_calls.h"

#include <memory>
#include <nlohmann/json.hpp>

#include "base/log.h"
#include "core/installed.h"
#include "core/json.h"
#include "core/remove_version.h"
#include "core/version.h"
#include "platform/open.h"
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
  // The list moves into a shared pointer to const, so a reader still holding the old pointer keeps
  // a complete list while the new one is swapped in whole.
  auto versions = std::make_shared<const std::vector<VersionEntry>>(std::move(manifest->Versions));
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (const VersionEntry& e : *versions) {
    items.push_back({{"id", e.ID}, {"type", e.Type}, {"releaseTime", e.ReleaseTime}, {"url", e.URL}});
  }
  {
    AppState& st = appState();
    // Only the swap is done under st.mu; uiVersions is sent after the lock is released, so the
    // page event never runs while it is held.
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
  // A null listing is answered as the JSON literal null, which the page can tell apart from an
  // empty array.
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

std::string goDeleteVersion(const std::string& id) {
  std::optional<Settings> settings = appSettings();
  if (Status s = RemoveVersion(settings ? settings->GameDir : "", id); !s) {
    logLine("删除版本失败: " + s.error().message());
    return errorJSON(s.error());
  }
  logLine("已删除版本 " + id);
  return "ok";
}

std::string goOpenVersionFolder(const std::string& id) {
  std::optional<Settings> settings = appSettings();
  Result<std::string> dir = installedVersionDir(settings ? settings->GameDir : "", id);
  if (!dir) return errorJSON(dir.error());
  if (Status s = platform::openWithDesktop(*dir); !s) return errorJSON(Error::wrap("打开文件夹失败", s.error()));
  return "ok";
}

}  // namespace jev
