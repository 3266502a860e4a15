#include "ui/start_calls.h"

#include <atomic>
#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "core/fs.h"
#include "core/installed.h"
#include "core/isolation.h"
#include "core/loader_kind.h"
#include "core/modpack_install.h"
#include "core/json_fields.h"
#include "core/settings.h"
#include "core/version_settings.h"
#include "ui/account_calls.h"
#include "ui/app_state.h"
#include "ui/bridge.h"
#include "ui/game_watch.h"
#include "ui/page_report.h"
#include "ui/job_cancel.h"
#include "ui/job_events.h"
#include "ui/task.h"

namespace jev {
namespace {

// What the page named its job and whether it installs, read leniently: the
// outcome is reported even when the configuration does not decode.
struct JobLabel {
  std::string job;
  std::string kind = "launch";
  std::string version;
};

JobLabel readJobLabel(const std::string& configJSON) {
  static std::atomic<int> unnamed{0};
  JobLabel label;
  nlohmann::json j = nlohmann::json::parse(configJSON, nullptr, false);
  if (j.is_object()) {
    if (j.contains("job") && j["job"].is_string()) label.job = j["job"].get<std::string>();
    if (j.contains("version") && j["version"].is_string()) label.version = j["version"].get<std::string>();
    if (j.contains("installOnly") && j["installOnly"] == true) label.kind = "install";
  }
  if (label.job.empty()) label.job = "job-" + std::to_string(++unnamed);
  return label;
}

// A version's run claim, released at the end of the start unless the game it
// started took it over.
struct RunClaim {
  std::string key;
  const PageReport& report;
  ~RunClaim() {
    if (!key.empty() && !report.gameRuns()) releaseVersionRun(key);
  }
};

// Runs one start; its outcome as the page is told it.
JobOutcome runPipeline(const std::string& configJSON, const JobLabel& label) {
  JobOutcome out{label.job, label.kind, label.version, false, "", ""};
  Result<startConfig> decoded = decodeStartConfig(configJSON);
  if (!decoded) {
    out.message = "配置解析失败: " + decoded.error().message();
    uiLog(out.message);
    return out;
  }
  // The player's settings; the defaults before any are loaded.
  Settings settings = appSettings().value_or(DefaultSettings());
  StartRequest request{std::move(*decoded),
                       VersionEntry{},
                       getConcurrency(),
                       settings.AutoFabricAPI,
                       JavaSettings{settings.AutoJava, settings.PreferSystemJava, settings.JavaDir},
                       std::nullopt,
                       settings.Mirror};
  const std::string& id = request.config.Version;
  const startConfig& asked = request.config;
  // An installed version starts as itself; only an install that names a
  // loader (the download page's) puts one over a game version of the list.
  Result<InstalledDetail> own = Error("");
  if (!id.empty() && checkFileNameID(id)) own = installedDetail(resolveRootDir(asked.GameDir), id);
  const bool loaderInstall = isLoaderName(asked.Loader) && (asked.InstallOnly || !own);
  // A modpack's files are in its version folder: it always plays there.
  if (own && isModpackVersion(resolveRootDir(asked.GameDir), id)) request.config.Isolate = true;
  std::optional<VersionEntry> entry = listedVersion(id);
  if (own && !loaderInstall) {
    request.version = VersionEntry{id, own->detail.Type, "", "", ""};
    request.installed = std::move(*own);
  } else if (entry) {
    request.version = std::move(*entry);
  } else {
    // A version that is there but does not read says why; one installed but
    // missing from the list cannot get a loader installed over it.
    out.message = "找不到版本: " + id;
    if (!own && !id.empty() && checkFileNameID(id) &&
        isRegularFile(versionJSONPath(resolveRootDir(asked.GameDir), id))) {
      out.message = "无法读取版本 " + id + ": " + own.error().message();
    } else if (own) {
      out.message = "版本列表中没有 " + id + "，无法为它安装加载器：请先刷新版本列表";
    }
    uiLog(out.message);
    return out;
  }
  startConfig& cfg = request.config;
  if (request.installed && !cfg.InstallOnly) {
    // The version's own settings win over the global ones the page sent.
    Result<VersionSettings> chosen = loadVersionSettings(resolveRootDir(cfg.GameDir), id);
    Status usable = chosen ? Status{} : Status(chosen.error());
    if (chosen && !chosen->Java.empty())
      usable = checkChosenJava(chosen->Java, request.installed->detail.JavaVersion.MajorVersion);
    if (!usable) {
      tellFailure(out, Error::wrap("无法启动 " + id, usable.error()));
      return out;
    }
    applyVersionSettings(*chosen, cfg);
  }
  // A Microsoft sign-in that has expired is renewed right before the game gets
  // its token: after the install, which may take longer than the token lasts.
  request.renewSignIn = [type = cfg.AccountType](std::string& player, std::string& uuid, std::string& token) {
    renewSignInForLaunch(type, player, uuid, token);
  };
  // The loader the game plays with, for what the mods folder may hold.
  std::string loader = request.installed          ? classifyVersion(request.installed->detail).loader
                       : isLoaderName(cfg.Loader) ? cfg.Loader
                                                  : "Vanilla";
  // One game per version at a time, unless the player confirmed another.
  std::string runKey;
  if (!cfg.InstallOnly) {
    runKey = versionRunKey(resolveRootDir(cfg.GameDir), id);
    if (!claimVersionRun(runKey, cfg.Again)) {
      out.message = "版本 " + id + " 正在运行中，没有再启动一个";
      uiLog(out.message);
      return out;
    }
  }
  PageReport report(label.job, id, std::move(loader), runKey);
  RunClaim claim{runKey, report};
  Result<std::string> started = StartGame(request, report);
  out.ok = started.ok();
  if (!started) {
    tellFailure(out, started.error());
  } else if (label.kind == "install") {
    out.message = "安装完成 " + *started;
    out.installed = *started;
  } else {
    out.message = "游戏已启动 " + *started;
  }
  return out;
}

}  // namespace

Result<startConfig> decodeStartConfig(std::string_view text) {
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(text);
  } catch (const std::exception& e) {
    return Error(e.what());
  }
  startConfig c;
  // "null" decodes to the all-empty configuration, as absent keys do.
  if (j.is_null()) return c;
  if (!j.is_object()) return Error("配置应为 JSON 对象");
  for (Status s :
       {readField(j, "version", c.Version), readField(j, "loader", c.Loader), readField(j, "player", c.Player),
        readField(j, "isolate", c.Isolate), readField(j, "maxMem", c.MaxMem), readField(j, "minMem", c.MinMem),
        readField(j, "javaPath", c.JavaPath), readField(j, "gameDir", c.GameDir), readField(j, "jvmArgs", c.JvmArgs),
        readField(j, "uuid", c.UUID), readField(j, "accessToken", c.AccessToken),
        readField(j, "accountType", c.AccountType), readField(j, "installOnly", c.InstallOnly),
        readField(j, "repair", c.Repair), readField(j, "again", c.Again),
        readField(j, "installerTimeout", c.InstallerTimeout)}) {
    if (!s) return s.error();
  }
  return c;
}

void startGameAsync(const std::string& configJSON) {
  JobLabel label = readJobLabel(configJSON);
  JobOutcome out;
  {
    CancellableJob cancellable(label.job);
    try {
      out = runPipeline(configJSON, label);
    } catch (const std::exception& e) {
      uiLog(std::string("[PANIC] ") + e.what());
      out = JobOutcome{label.job, label.kind, label.version, false, std::string("内部错误: ") + e.what(), ""};
    }
    // Whatever step the cancel stopped, the player is told just that.
    if (!out.ok && cancellable.cancelled())
      tellCancelled(out, (label.kind == "install" ? "已取消安装 " : "已取消启动 ") + label.version);
  }
  uiOutcome(out);
  uiJobDone(label.job);
}

std::string goStartGame(const std::string& configJSON) {
  startTask(TaskKind::Pipeline, [configJSON] { startGameAsync(configJSON); });
  return "ok";
}

}  // namespace jev
