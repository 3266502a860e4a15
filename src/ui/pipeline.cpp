/*
 * Runs one game start from the page's JSON on a background task: goStartGame queues
 * startGameAsync, which decodes the configuration, finds the version in the fetched list, renews
 * an expired Microsoft sign-in unless only installing, and calls StartGame with a report that
 * turns its progress into page events. Each early failure is logged and then the same single
 * onDone follows.
 */
#include "ui/pipeline.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "core/json_fields.h"
#include "ui/account_calls.h"
#include "ui/app_state.h"
#include "ui/bridge.h"
#include "ui/task.h"

namespace jev {
namespace {

// A game start's reports as the page's log, status and progress events.
class PageReport : public StartReport {
 public:
  void log(std::string_view line) override { uiLog(line); }
  void status(std::string_view text) override { uiStatus(text); }
  // Progress goes out without a job name, as the one running job's.
  void progress(int pct, std::string_view label) override { uiProgress(pct, label); }
};

// The list pointer is copied under st.mu and searched unlocked, so a list replaced meanwhile does
// not affect this search.
std::optional<VersionEntry> findVersion(const std::string& id) {
  std::shared_ptr<const std::vector<VersionEntry>> list;
  {
    AppState& st = appState();
    std::lock_guard lock(st.mu);
    list = st.versions;
  }
  if (list) {
    for (const VersionEntry& e : *list) {
      if (e.ID == id) return e;
    }
  }
  return std::nullopt;
}

void runPipeline(const std::string& configJSON) {
  Result<startConfig> decoded = decodeStartConfig(configJSON);
  // Failures here are told only through the log; startGameAsync still sends onDone.
  if (!decoded) {
    uiLog("配置解析失败: " + decoded.error().message());
    return;
  }
  std::optional<VersionEntry> entry = findVersion(decoded->Version);
  if (!entry) {
    uiLog("找不到版本: " + decoded->Version);
    return;
  }
  startConfig& cfg = *decoded;
  // A Microsoft sign-in that has expired is renewed before the game gets its token.
  if (!cfg.InstallOnly) renewSignInForLaunch(cfg.AccountType, cfg.Player, cfg.UUID, cfg.AccessToken);
  PageReport report;
  // With no settings loaded, Fabric API is added automatically and the mirror is "auto".
  std::optional<Settings> settings = appSettings();
  (void)StartGame(StartRequest{std::move(*decoded), std::move(*entry), getConcurrency(),
                               !settings || settings->AutoFabricAPI, settings ? settings->Mirror : "auto"},
                  report);
}

}  // namespace

Result<startConfig> decodeStartConfig(std::string_view text) {
  nlohmann::json j;
  try {
    // Malformed JSON throws; its message becomes the error.
    j = nlohmann::json::parse(text);
  } catch (const std::exception& e) {
    return Error(e.what());
  }
  startConfig c;
  // "null" decodes to the all-empty configuration, as absent keys do.
  if (j.is_null()) return c;
  if (!j.is_object()) return Error("配置应为 JSON 对象");
  // Every readField runs while the list is built; the first failure in key order is returned, and
  // absent keys keep their defaults.
  for (Status s : {readField(j, "version", c.Version), readField(j, "loader", c.Loader),
                   readField(j, "player", c.Player), readField(j, "isolate", c.Isolate),
                   readField(j, "maxMem", c.MaxMem), readField(j, "minMem", c.MinMem),
                   readField(j, "javaPath", c.JavaPath), readField(j, "gameDir", c.GameDir),
                   readField(j, "jvmArgs", c.JvmArgs), readField(j, "uuid", c.UUID),
                   readField(j, "accessToken", c.AccessToken), readField(j, "accountType", c.AccountType),
                   readField(j, "installOnly", c.InstallOnly)}) {
    if (!s) return s.error();
  }
  return c;
}

void startGameAsync(const std::string& configJSON) {
  runPipeline(configJSON);
  // Runs after every return of runPipeline, including its early ones.
  uiDone();
}

std::string goStartGame(const std::string& configJSON) {
  // configJSON is captured by value, so the task keeps its own copy after this call returns.
  startTask(TaskKind::Pipeline, [configJSON] { startGameAsync(configJSON); });
  return "ok";
}

}  // namespace jev
