#include "core/start_game.h"

#include <algorithm>
#include <future>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "base/text.h"
#include "core/assets.h"
#include "core/cancel.h"
#include "core/classpath.h"
#include "core/defaults.h"
#include "core/download.h"
#include "core/extra_jvm_args.h"
#include "core/fs.h"
#include "core/held_report.h"
#include "core/install_outcome.h"
#include "core/isolation.h"
#include "core/java_manager.h"
#include "core/launch.h"
#include "core/inherit.h"
#include "core/installed.h"
#include "core/loader.h"
#include "core/loader_kind.h"
#include "core/fabric.h"
#include "core/forge.h"
#include "core/natives.h"
#include "core/logging_config.h"
#include "core/mirror_order.h"
#include "core/settings.h"
#include "core/transfer_slots.h"
#include "core/version_settings.h"

namespace jev {
namespace {

// Byte progress of single files and of the Java runtime: integer percent,
// nothing while the total is unknown.
void reportPercent(StartReport& report, int64_t done, int64_t total, const std::string& label) {
  if (total <= 0) return;
  report.progress(static_cast<int>(done * 100 / total), label);
}

// Byte progress of a downloader's single files, to `report`.
ProgressFunc byteProgress(StartReport& report) {
  return [&report](int64_t done, int64_t total, const std::string& name) { reportPercent(report, done, total, name); };
}

// Runs `work` on a thread of its own under the start's source order and
// cancel flag; when no thread can be had, it runs when its result is asked for.
template <class Work>
auto runStage(const std::shared_ptr<MirrorOrder>& mirrors, Work work) -> std::future<decltype(work())> {
  auto body = [mirrors, cancel = currentCancel(), work = std::move(work)] {
    MirrorRun run(mirrors);
    CancelScope scope(cancel);
    return work();
  };
  try {
    return std::async(std::launch::async, body);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, body);
  }
}

// The assets: the index and every object, with their lines for the player.
Status assetStage(const VersionDetail& detail, const VersionPaths& paths, const Downloader& dl, StartReport& report) {
  report.log("并发下载资源文件 ...");
  report.status("下载资源文件");
  Status assets = DownloadAssets(detail.AssetIndex, paths.AssetsDir, dl, kSmallFileConcurrency,
                                 [&report](int done, int total, const std::string&) {
                                   int pct = static_cast<int>(static_cast<double>(done) / total * 100.0);
                                   report.progress(pct, strfmt("资源 %d/%d", done, total));
                                 });
  if (!assets) {
    report.log("部分资源下载失败: " + assets.error().message());
  } else {
    report.log("资源文件下载完成");
  }
  return assets;
}

// The game's Java runtime of `major`: found, or provisioned now.
Result<JavaRuntimeInfo> javaStage(const JavaManager& jm, int major, StartReport& report) {
  report.status("检查 Java");
  const std::string label = strfmt("Java %d", major);
  return jm.EnsureJava(
      major, [&](int64_t done, int64_t total, const std::string&) { reportPercent(report, done, total, label); });
}

// Reports `line` and returns it as the error that ends the start.
Error stop(StartReport& report, const std::string& line) {
  report.log(line);
  return Error(line);
}

Error stop(StartReport& report, const Error& e) {
  report.log(e.message());
  return e;
}

// The same for a failure with a cause, which the error keeps.
Error stop(StartReport& report, const std::string& context, const Error& cause) {
  Error e = Error::wrap(context, cause);
  report.log(e.message());
  return e;
}

// The game's own document under its id. A JSON there that another loader
// release merged into it is a version the player has: it stays.
void writeGameJSON(const std::string& root, const std::string& id, const VersionDetail& game, StartReport& report) {
  const std::string path = versionJSONPath(root, id);
  if (Result<VersionDetail> present = FetchVersionDetailFromFile(path);
      present && classifyVersion(*present).loader != "Vanilla") {
    report.log("保留已有的版本 JSON（含加载器）: " + path);
    return;
  }
  if (Status s = writeFileAtomic(path, encodeVersionDetail(game)); !s) {
    report.log("写入版本 JSON 失败: " + s.error().message());
  } else {
    report.log("版本 JSON 已写入: " + path);
  }
}

// The client JAR at `dest`: a copy of `local` (the parent version's, when
// the version starts from another's JAR) where that one is right, else
// fetched. A document without an address for it takes the JAR as it lies.
Status clientStage(const VersionDetail& detail, const std::string& dest, const std::string& local, const Downloader& dl,
                   StartReport& report) {
  report.log("下载客户端 JAR ...");
  report.status("下载客户端");
  const Artifact& client = detail.Downloads.Client;
  if (fileHolds(dest, client.SHA1)) return {};
  if (!local.empty() && local != dest && fileHolds(local, client.SHA1)) {
    if (Status s = copyFileAtomic(local, dest); s) return {};
  }
  if (client.URL.empty()) {
    if (isRegularFile(dest)) return {};
    return stop(report, "客户端下载失败: 版本 JSON 没有客户端的下载地址，且 " + dest + " 不存在");
  }
  if (Status s = dl.Download(client.URL, dest, client.SHA1); !s) return stop(report, "客户端下载失败", s.error());
  return {};
}

}  // namespace

Result<std::string> StartGame(const StartRequest& request, StartReport& report) {
  startConfig cfg = request.config;
  const VersionEntry& entry = request.version;
  if (cfg.GameDir.empty()) cfg.GameDir = DefaultGameDir();
  if (cfg.MaxMem < 1) cfg.MaxMem = kDefaultMaxMemMB;
  if (cfg.MinMem < 1) cfg.MinMem = kDefaultMinMemMB;
  const int isolation = cfg.Isolate ? IsolationEnabled : IsolationDisabled;

  report.log(std::string(50, '='));
  if (cfg.InstallOnly) {
    report.log(strfmt(">>> 安装 %s (%s)", entry.ID.c_str(), cfg.Loader.c_str()));
  } else {
    report.log(strfmt(">>> 启动 %s (%s) 玩家=%s", entry.ID.c_str(), cfg.Loader.c_str(), cfg.Player.c_str()));
  }

  // Every fetch of this start, on this thread and in its downloaders' workers.
  auto mirrors = std::make_shared<MirrorOrder>(request.mirror);
  MirrorRun mirrorRun(mirrors);
  report.log(mirrors->describe());

  // The id names directories and files: one that could leave them writes nothing.
  if (Status s = checkFileNameID(entry.ID); !s) return stop(report, "版本 id 不可用", s.error());
  Result<std::vector<std::string>> extraJVMArgs = splitExtraJVMArgs(cfg.JvmArgs);
  if (!extraJVMArgs && !cfg.InstallOnly) return stop(report, extraJVMArgs.error());

  Downloader dl = NewDownloader();
  dl.Missing = std::make_shared<MissingFiles>();
  dl.OnProgress = byteProgress(report);
  dl.Rehash = cfg.Repair;
  if (cfg.Repair) report.log("修复游戏文件：重新校验每个已有的文件");

  // What starts: an installed version as itself, or the game version of the
  // fetched list, with the loader the configuration names installed over it.
  std::string id = entry.ID, jarVersion = entry.ID;
  VersionDetail started;
  bool fabricAPI = false;
  if (request.installed) {
    started = request.installed->detail;
    jarVersion = request.installed->jarVersion;
  } else {
    Result<VersionDetail> game = FetchVersionDetail(entry.URL, entry.SHA1);
    if (!game) return stop(report, "获取版本详情失败", game.error());
    VersionPaths gamePaths = ResolveVersionPaths(cfg.GameDir, entry.ID, IsolationDisabled);
    if (Status s = EnsureVersionDirs(gamePaths); !s) return stop(report, "创建目录失败", s.error());
    writeGameJSON(gamePaths.RootDir, entry.ID, *game, report);
    if (Status s = clientStage(*game, gamePaths.ClientJar, "", dl, report); !s) return s.error();
    started = std::move(*game);
    if (isLoaderName(cfg.Loader)) {
      Result<LoaderInstall> loader =
          installLoader(LoaderInstallInput{cfg.Loader, cfg.LoaderVersion, entry.ID, started, gamePaths.RootDir,
                                           cfg.JavaPath, installerTimeLimit(cfg.InstallerTimeout), request.java,
                                           runtimeDirFor(dirName(gamePaths.RuntimeDir), request.java.dir), dl},
                        report);
      if (!loader) return stop(report, loader.error());
      id = loader->versionID;
      started = MergeInheritedDetail(started, loader->own);
      report.log(
          strfmt("%s 合并完成，libraries 共 %d 项", cfg.Loader.c_str(), static_cast<int>(started.Libraries.size())));
      fabricAPI = cfg.Loader == "Fabric" && request.autoFabricAPI;
      if (cfg.Loader == "Fabric" && !request.autoFabricAPI) report.log("已关闭自动安装 Fabric API，跳过");
    }
  }
  auto detail = std::make_shared<const VersionDetail>(std::move(started));

  // A version plays with its own copy of the client JAR, named after it as
  // the loaders' module lists expect (the game's own is its parent's).
  VersionPaths paths = ResolveVersionPaths(cfg.GameDir, id, isolation);
  if (Status s = EnsureVersionDirs(paths); !s) return stop(report, "创建目录失败", s.error());
  const std::string parentJar = joinPath(paths.RootDir, "versions", jarVersion) + "/" + jarVersion + ".jar";
  if (request.installed || parentJar != paths.ClientJar) {
    if (Status s = clientStage(*detail, paths.ClientJar, parentJar, dl, report); !s) return s.error();
  }
  if (fabricAPI) {
    Result<std::string> api = DownloadFabricAPI(entry.ID, paths.ModsDir, dl);
    report.log(api ? "Fabric API 已就绪" : "Fabric API 下载失败: " + api.error().message());
  }
  std::string javaPath = cfg.JavaPath;

  // Libraries, assets and the Java runtime download at the same time through
  // one set of connections: as many as the busiest stage had on its own.
  dl.Slots = std::make_shared<TransferSlots>(std::max(request.libraryConcurrency, kSmallFileConcurrency));

  // The assets and Java stages report as if they ran after the libraries:
  // what they say waits until the stages before them have been shown.
  HeldReport assetReport(report);
  Downloader assetDl = dl;
  assetDl.OnProgress = byteProgress(assetReport);
  HeldReport javaReport(report);
  Downloader javaDl = dl;
  javaDl.OnProgress = byteProgress(javaReport);
  javaDl.Missing = nullptr;  // the runtime's files are no part of the game's install
  JavaManager jm = NewJavaManager(runtimeDirFor(dirName(paths.RuntimeDir), request.java.dir), javaDl);
  jm.Settings = request.java;

  std::future<Status> assetsDone = runStage(mirrors, [&] { return assetStage(*detail, paths, assetDl, assetReport); });
  std::optional<std::future<Result<JavaRuntimeInfo>>> javaDone;
  if (javaPath.empty()) {
    javaDone = runStage(mirrors, [&] { return javaStage(jm, detail->JavaVersion.MajorVersion, javaReport); });
  }

  report.log("构建 classpath ...");
  ClasspathResult cp = buildClasspath(detail->Libraries, paths.ClientJar, paths.LibrariesDir, dl,
                                      request.libraryConcurrency, "依赖", report);
  if (!cp.status) report.log("部分依赖下载失败: " + cp.status.error().message());
  report.log(strfmt("classpath 共 %d 项", static_cast<int>(cp.classpath.size())));

  assetReport.release();
  Status assets = assetsDone.get();
  if (isCancelled(dl.Cancel)) {
    javaReport.discard();
    return stop(report, cancelledError().message());
  }
  // The game never starts on an incomplete installation; the next run repairs it.
  if (auto incomplete = incompleteInstall(*dl.Missing, cp.status, assets)) {
    // Java's turn never comes: the start ends once its download has.
    javaReport.discard();
    return stop(report, *incomplete);
  }
  // Files only the loader's installer makes are never fetched from elsewhere.
  std::vector<std::string> lost = cp.missingPlaced;
  for (const std::string& rel : installerMadeFiles(*detail)) {
    if (!isRegularFile(joinPath(paths.LibrariesDir, rel))) lost.push_back(rel);
  }
  if (!lost.empty()) {
    javaReport.discard();
    return stop(report, strfmt("加载器的文件缺失或已损坏（%s），请在下载页重新安装该加载器", join(lost, ", ").c_str()));
  }

  Result<std::string> gameAssets = PlaceAssetsByName(detail->AssetIndex.ID, paths.AssetsDir, paths.GameDir);
  if (!gameAssets) report.log("旧版资源放置失败: " + gameAssets.error().message());

  // Started without it before, the game still starts when it cannot be had.
  std::string loggingArgument;
  if (Result<std::string> logging = EnsureLoggingConfig(*detail, paths.AssetsDir, dl); !logging) {
    report.log("日志配置获取失败: " + logging.error().message());
  } else if (!logging->empty()) {
    loggingArgument = std::move(*logging);
    report.log("日志配置已就绪: " + loggingArgument);
  }

  if (javaDone) {
    javaReport.release();
    Result<JavaRuntimeInfo> java = javaDone->get();
    if (!java) return stop(report, "Java 准备失败", java.error());
    javaPath = java->Path;
  }

  if (cfg.InstallOnly) {
    report.log("安装完成 ✔ " + id);
    report.status("安装完成");
    return id;
  }

  if (isCancelled(dl.Cancel)) return stop(report, cancelledError().message());
  report.status("启动中");
  std::string player = cfg.Player, uuid = cfg.UUID, accessToken = cfg.AccessToken;
  if (request.renewSignIn) request.renewSignIn(player, uuid, accessToken);
  LaunchOptions opt;
  opt.JavaPath = javaPath;
  opt.GameDir = paths.GameDir;
  // Each run its own natives: a second start never touches those of a game
  // that plays on.
  opt.NativesDir = runNativesDir(NativesDir(paths));
  opt.VersionDir = paths.VersionDir;
  opt.VersionName = id;
  opt.PlayerName = player;
  opt.UUID = uuid.empty() ? std::string(32, '0') : uuid;
  opt.AccessToken = accessToken.empty() ? "0" : accessToken;
  opt.UserType = cfg.AccountType == "msa" ? "msa" : "legacy";
  opt.MaxMemoryMB = cfg.MaxMem;
  opt.MinMemoryMB = cfg.MinMem;
  opt.VersionDetail = detail;
  opt.Classpath = std::move(cp.classpath);
  opt.LibrariesDir = paths.LibrariesDir;
  opt.AssetsDir = paths.AssetsDir;
  opt.AssetIndex = detail->AssetIndex.ID;
  opt.GameAssetsDir = gameAssets ? *gameAssets : paths.AssetsDir;
  opt.LoggingArgument = loggingArgument;
  opt.ExtraJVMArgs = std::move(*extraJVMArgs);
  opt.GameArgs = buildGameArgs(*detail);
  for (std::string& a : windowAndServerArgs(cfg, *detail)) opt.GameArgs.push_back(std::move(a));

  Result<platform::Child> game = BuildAndLaunch(opt);
  if (!game) {
    removeRunNatives(opt.NativesDir);
    return stop(report, "启动失败", game.error());
  }
  report.gameStarted(*game, paths.GameDir, opt.NativesDir);
  report.log("游戏进程已拉起 ✔");
  report.status("已启动");
  return id;
}

}  // namespace jev
