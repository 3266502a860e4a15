#include "ui/pipeline.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "core/assets.h"
#include "core/download.h"
#include "core/fs.h"
#include "core/isolation.h"
#include "core/java_manager.h"
#include "core/launch.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/version.h"
#include "ui/account_calls.h"
#include "ui/app_state.h"
#include "ui/bridge.h"
#include "ui/classpath.h"
#include "ui/loader_stage.h"
#include "ui/task.h"

namespace jev {
namespace {

using nlohmann::json;

Status readText(const json& j, const char* key, std::string& out) {
  if (!j.contains(key) || j[key].is_null()) return Status();
  if (!j[key].is_string()) return Error(strfmt("%s: 应为字符串", key));
  out = j[key].get<std::string>();
  return Status();
}

Status readBool(const json& j, const char* key, bool& out) {
  if (!j.contains(key) || j[key].is_null()) return Status();
  if (!j[key].is_boolean()) return Error(strfmt("%s: 应为布尔值", key));
  out = j[key].get<bool>();
  return Status();
}

Status readInt(const json& j, const char* key, int64_t& out) {
  if (!j.contains(key) || j[key].is_null()) return Status();
  const json& v = j[key];
  if (v.is_number_integer()) {
    out = v.get<int64_t>();
    return Status();
  }
  return Error(strfmt("%s: 应为整数", key));
}

std::vector<std::string> splitJvmArgs(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t nl = text.find('\n', start);
    std::string piece = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    const char* ws = " \t\r\n\v\f";
    size_t b = piece.find_first_not_of(ws);
    if (b != std::string::npos) out.push_back(piece.substr(b, piece.find_last_not_of(ws) - b + 1));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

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

// Byte progress of single files and of the Java runtime: integer percent,
// nothing while the total is unknown.
void pushPercent(int64_t done, int64_t total, const std::string& label) {
  if (total <= 0) return;
  uiProgress(static_cast<int>(done * 100 / total), label);
}

// The stages of one run; returning ends the run (the caller pushes onDone).
void runPipeline(const std::string& configJSON) {
  Result<startConfig> decoded = decodeStartConfig(configJSON);
  if (!decoded) {
    uiLog("配置解析失败: " + decoded.error().message());
    return;
  }
  startConfig cfg = std::move(*decoded);
  if (cfg.GameDir.empty()) cfg.GameDir = DefaultGameDir();
  if (cfg.MaxMem < 1) cfg.MaxMem = 2048;
  if (cfg.MinMem < 1) cfg.MinMem = 512;

  std::optional<VersionEntry> entry = findVersion(cfg.Version);
  if (!entry) {
    uiLog("找不到版本: " + cfg.Version);
    return;
  }

  uiLog(std::string(50, '='));
  if (cfg.InstallOnly) {
    uiLog(strfmt(">>> 安装 %s (%s)", entry->ID.c_str(), cfg.Loader.c_str()));
  } else {
    uiLog(strfmt(">>> 启动 %s (%s) 玩家=%s", entry->ID.c_str(), cfg.Loader.c_str(), cfg.Player.c_str()));
  }

  Result<VersionDetail> fetched = FetchVersionDetail(entry->URL);
  if (!fetched) {
    uiLog("获取版本详情失败: " + fetched.error().message());
    return;
  }

  VersionPaths paths =
      ResolveVersionPaths(cfg.GameDir, entry->ID, cfg.Isolate ? IsolationEnabled : IsolationDisabled);
  if (Status s = EnsureVersionDirs(paths); !s) {
    uiLog("创建目录失败: " + s.error().message());
    return;
  }

  Downloader dl = NewDownloader();
  const int libConcurrency = getConcurrency();

  uiLog("下载客户端 JAR ...");
  uiStatus("下载客户端");
  dl.OnProgress = [](int64_t done, int64_t total, const std::string& name) { pushPercent(done, total, name); };
  const Artifact& client = fetched->Downloads.Client;
  if (Status s = dl.Download(client.URL, paths.ClientJar, client.SHA1); !s) {
    uiLog("客户端下载失败: " + s.error().message());
    return;
  }

  LoaderStageResult staged = runLoaderStage(LoaderStageInput{cfg.Loader, entry->ID, cfg.JavaPath, *fetched, paths, dl});
  if (staged.ended) return;
  auto detail = std::make_shared<const VersionDetail>(std::move(staged.detail));
  std::string javaPath = staged.javaPath;

  std::string jsonPath = joinPath(paths.VersionDir, entry->ID + ".json");
  if (Status s = writeFileAtomic(jsonPath, encodeVersionDetail(*detail)); !s) {
    uiLog("写入版本 JSON 失败: " + s.error().message());
  } else {
    uiLog("版本 JSON 已写入: " + jsonPath);
  }

  uiLog("构建 classpath ...");
  ClasspathResult cp = buildClasspath(detail->Libraries, paths.ClientJar, paths.LibrariesDir, dl, libConcurrency, "依赖");
  if (!cp.status) uiLog("部分依赖下载失败: " + cp.status.error().message());
  uiLog(strfmt("classpath 共 %d 项", static_cast<int>(cp.classpath.size())));

  uiLog("并发下载资源文件 ...");
  uiStatus("下载资源文件");
  Status assets = DownloadAssets(detail->AssetIndex.ID, detail->AssetIndex.URL, paths.AssetsDir, dl, 32,
                                 [](int done, int total, const std::string&) {
                                   int pct = static_cast<int>(static_cast<double>(done) / total * 100.0);
                                   uiProgress(pct, strfmt("资源 %d/%d", done, total));
                                 });
  if (!assets) {
    uiLog("部分资源下载失败: " + assets.error().message());
  } else {
    uiLog("资源文件下载完成");
  }

  if (javaPath.empty()) {
    uiStatus("检查 Java");
    const int major = detail->JavaVersion.MajorVersion;
    const std::string label = strfmt("Java %d", major);
    Result<JavaRuntimeInfo> java = NewJavaManager(paths.RuntimeDir, dl).EnsureJava(
        major, [&label](int64_t done, int64_t total, const std::string&) { pushPercent(done, total, label); });
    if (!java) {
      uiLog("Java 准备失败: " + java.error().message());
      return;
    }
    javaPath = java->Path;
  }

  if (cfg.InstallOnly) {
    uiLog("安装完成 ✔ " + entry->ID);
    uiStatus("安装完成");
    return;
  }

  renewSignInForLaunch(cfg.AccountType, cfg.Player, cfg.UUID, cfg.AccessToken);
  std::vector<std::string> extraJVM = splitJvmArgs(cfg.JvmArgs);
  const std::string userType = cfg.AccountType == "msa" ? "msa" : "legacy";
  uiStatus("启动中");

  LaunchOptions opt;
  opt.JavaPath = javaPath;
  opt.GameDir = paths.GameDir;
  opt.NativesDir = NativesDir(paths);
  opt.VersionDir = paths.VersionDir;
  opt.VersionName = entry->ID;
  opt.PlayerName = cfg.Player;
  opt.UUID = cfg.UUID.empty() ? std::string(32, '0') : cfg.UUID;
  opt.AccessToken = cfg.AccessToken.empty() ? "0" : cfg.AccessToken;
  opt.UserType = userType;
  opt.MaxMemoryMB = cfg.MaxMem;
  opt.MinMemoryMB = cfg.MinMem;
  opt.VersionDetail = detail;
  opt.Classpath = std::move(cp.classpath);
  opt.LibrariesDir = paths.LibrariesDir;
  opt.AssetsDir = paths.AssetsDir;
  opt.AssetIndex = detail->AssetIndex.ID;
  opt.ExtraJVMArgs = std::move(extraJVM);
  opt.GameArgs = buildGameArgs(*detail);

  if (Status s = BuildAndLaunch(opt); !s) {
    uiLog("启动失败: " + s.error().message());
    return;
  }
  uiLog("游戏进程已拉起 ✔");
  uiStatus("已启动");
}

}  // namespace

Result<startConfig> decodeStartConfig(std::string_view text) {
  json j;
  try {
    j = json::parse(text);
  } catch (const std::exception& e) {
    return Error(e.what());
  }
  startConfig c;
  // "null" decodes to the all-empty configuration, as absent keys do.
  if (j.is_null()) return c;
  if (!j.is_object()) return Error("配置应为 JSON 对象");
  for (Status s : {readText(j, "version", c.Version), readText(j, "loader", c.Loader),
                   readText(j, "player", c.Player), readBool(j, "isolate", c.Isolate),
                   readInt(j, "maxMem", c.MaxMem), readInt(j, "minMem", c.MinMem),
                   readText(j, "javaPath", c.JavaPath), readText(j, "gameDir", c.GameDir),
                   readText(j, "jvmArgs", c.JvmArgs), readText(j, "uuid", c.UUID),
                   readText(j, "accessToken", c.AccessToken), readText(j, "accountType", c.AccountType),
                   readBool(j, "installOnly", c.InstallOnly)}) {
    if (!s) return s.error();
  }
  return c;
}

void startGameAsync(const std::string& configJSON) {
  runPipeline(configJSON);
  uiDone();
}

std::string goStartGame(const std::string& configJSON) {
  startTask(TaskKind::Pipeline, [configJSON] { startGameAsync(configJSON); });
  return "ok";
}

}  // namespace jev
