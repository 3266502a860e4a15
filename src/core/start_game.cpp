#include "core/start_game.h"

#include <algorithm>
#include <future>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "base/text.h"
#include "core/assets.h"
#include "core/classpath.h"
#include "core/defaults.h"
#include "core/download.h"
#include "core/fs.h"
#include "core/held_report.h"
#include "core/install_outcome.h"
#include "core/isolation.h"
#include "core/java_manager.h"
#include "core/launch.h"
#include "core/loader.h"
#include "core/logging_config.h"
#include "core/mirror_order.h"
#include "core/settings.h"
#include "core/transfer_slots.h"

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

// Runs `work` on a thread of its own under the start's source order; when no
// thread can be had, it runs when its result is asked for.
template <class Work>
auto runStage(const std::shared_ptr<MirrorOrder>& mirrors, Work work) -> std::future<decltype(work())> {
  auto body = [mirrors, work = std::move(work)] {
    MirrorRun run(mirrors);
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
  return jm.EnsureJava(major, [&](int64_t done, int64_t total, const std::string&) {
    reportPercent(report, done, total, label);
  });
}

// Reports `line` and returns it as the error that ends the start.
Status stop(StartReport& report, const std::string& line) {
  report.log(line);
  return Error(line);
}

}  // namespace

Status StartGame(const StartRequest& request, StartReport& report) {
  startConfig cfg = request.config;
  const VersionEntry& entry = request.version;
  if (cfg.GameDir.empty()) cfg.GameDir = DefaultGameDir();
  if (cfg.MaxMem < 1) cfg.MaxMem = kDefaultMaxMemMB;
  if (cfg.MinMem < 1) cfg.MinMem = kDefaultMinMemMB;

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
  if (Status s = checkFileNameID(entry.ID); !s) return stop(report, "版本 id 不可用: " + s.error().message());

  Result<VersionDetail> fetched =
      request.installed ? Result<VersionDetail>(*request.installed) : FetchVersionDetail(entry.URL, entry.SHA1);
  if (!fetched) return stop(report, "获取版本详情失败: " + fetched.error().message());

  VersionPaths paths =
      ResolveVersionPaths(cfg.GameDir, entry.ID, cfg.Isolate ? IsolationEnabled : IsolationDisabled);
  if (Status s = EnsureVersionDirs(paths); !s) return stop(report, "创建目录失败: " + s.error().message());

  Downloader dl = NewDownloader();
  dl.Missing = std::make_shared<MissingFiles>();
  report.log("下载客户端 JAR ...");
  report.status("下载客户端");
  dl.OnProgress = byteProgress(report);
  const Artifact& client = fetched->Downloads.Client;
  if (Status s = dl.Download(client.URL, paths.ClientJar, client.SHA1); !s)
    return stop(report, "客户端下载失败: " + s.error().message());

  LoaderStageResult staged =
      runLoaderStage(LoaderStageInput{cfg.Loader, entry.ID, cfg.JavaPath, *fetched, paths, dl, request.autoFabricAPI}, report);
  if (staged.ended) return Error(staged.reason);
  auto detail = std::make_shared<const VersionDetail>(std::move(staged.detail));
  std::string javaPath = staged.javaPath;

  std::string jsonPath = joinPath(paths.VersionDir, entry.ID + ".json");
  if (Status s = writeFileAtomic(jsonPath, encodeVersionDetail(*detail)); !s) {
    report.log("写入版本 JSON 失败: " + s.error().message());
  } else {
    report.log("版本 JSON 已写入: " + jsonPath);
  }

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

  std::future<Status> assetsDone =
      runStage(mirrors, [&] { return assetStage(*detail, paths, assetDl, assetReport); });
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
  // The game never starts on an incomplete installation; the next run repairs it.
  if (auto incomplete = incompleteInstall(*dl.Missing, cp.status, assets)) {
    // Java's turn never comes: the start ends once its download has.
    javaReport.discard();
    return stop(report, *incomplete);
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
    if (!java) return stop(report, "Java 准备失败: " + java.error().message());
    javaPath = java->Path;
  }

  if (cfg.InstallOnly) {
    report.log("安装完成 ✔ " + entry.ID);
    report.status("安装完成");
    return {};
  }

  report.status("启动中");
  LaunchOptions opt;
  opt.JavaPath = javaPath;
  opt.GameDir = paths.GameDir;
  opt.NativesDir = NativesDir(paths);
  opt.VersionDir = paths.VersionDir;
  opt.VersionName = entry.ID;
  opt.PlayerName = cfg.Player;
  opt.UUID = cfg.UUID.empty() ? std::string(32, '0') : cfg.UUID;
  opt.AccessToken = cfg.AccessToken.empty() ? "0" : cfg.AccessToken;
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
  opt.ExtraJVMArgs = nonEmptyLines(cfg.JvmArgs);
  opt.GameArgs = buildGameArgs(*detail);

  Result<platform::Child> game = BuildAndLaunch(opt);
  if (!game) return stop(report, "启动失败: " + game.error().message());
  report.gameStarted(*game, paths.GameDir);
  report.log("游戏进程已拉起 ✔");
  report.status("已启动");
  return {};
}

}  // namespace jev
