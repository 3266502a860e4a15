#include "core/loader.h"

#include "base/text.h"
#include "core/fabric.h"
#include "core/forge.h"
#include "core/fs.h"
#include "core/inherit.h"
#include "core/java_manager.h"

namespace jev {
namespace {

LoaderStageResult ended(StartReport& report, const std::string& line) {
  report.log(line);
  return LoaderStageResult{true, line, {}, {}};
}

LoaderStageResult fabricBranch(const LoaderStageInput& in, StartReport& report) {
  LoaderStageResult out{false, "", in.base, in.javaPath};
  report.log("合并 Fabric profile ...");
  Result<std::vector<FabricLoaderVersion>> loaders = FetchFabricLoaders();
  if (!loaders || loaders->empty()) {
    report.log("Fabric Loader 获取失败");
    return out;
  }
  // The service lists the newest first, whatever its stable flag.
  const std::string loaderVer = loaders->front().Version;
  Result<VersionDetail> merged = MergeFabricProfile(in.base, in.versionID, loaderVer);
  if (!merged) {
    report.log("Fabric 合并失败: " + merged.error().message());
  } else {
    report.log("Fabric Loader " + loaderVer + " 已合并");
    out.detail = std::move(*merged);
  }
  if (!in.autoFabricAPI) {
    report.log("已关闭自动安装 Fabric API，跳过");
    return out;
  }
  Result<std::string> api = DownloadFabricAPI(in.versionID, in.paths.ModsDir, in.dl);
  if (!api) {
    report.log("Fabric API 下载失败: " + api.error().message());
  } else {
    report.log("Fabric API 已就绪");
  }
  return out;
}

// What differs between the Forge and the NeoForge branch.
struct InstallerBranch {
  const char* name;
  Result<std::string> (*find)(const std::string& mcVer);
  Status (*install)(const std::string& mcVer, const std::string& ver, const std::string& gameRoot,
                    const std::string& javaPath, const Downloader& dl);
  Result<std::string> (*findInstalled)(const std::string& gameRoot, const std::string& mcVer, const std::string& ver);
  std::string (*dirName)(const std::string& mcVer, const std::string& ver);  // what the installer names it
};

const InstallerBranch kForgeBranch{
    "Forge",
    FindForgeVersion,
    InstallForge,
    FindInstalledForgeVersion,
    [](const std::string& mc, const std::string& v) { return mc + "-forge-" + v; },
};

const InstallerBranch kNeoForgeBranch{
    "NeoForge",
    FindNeoForgeVersion,
    [](const std::string&, const std::string& v, const std::string& root, const std::string& java,
       const Downloader& dl) { return InstallNeoForge(v, root, java, dl); },
    [](const std::string& root, const std::string&, const std::string& v) {
      return FindInstalledNeoForgeVersion(root, v);
    },
    [](const std::string&, const std::string& v) { return "neoforge-" + v; },
};

LoaderStageResult installerBranch(const InstallerBranch& b, const LoaderStageInput& in,
                                  const std::string& installerJava, StartReport& report) {
  const std::string name = b.name;
  const std::string& root = in.paths.RootDir;
  report.log("===== 准备安装 " + name + " =====");
  Result<std::string> ver = b.find(in.versionID);
  if (!ver) return ended(report, "查询 " + name + " 版本失败: " + ver.error().message());
  report.log(name + " 版本: " + *ver);
  report.status("安装 " + name + " " + *ver);

  // The installer takes tens of seconds: a version already complete on disk
  // is used as it is.
  const std::string knownDir = joinPath(root, "versions", b.dirName(in.versionID, *ver));
  if (loaderVersionComplete(knownDir, in.paths.LibrariesDir)) {
    report.log(name + " " + *ver + " 已安装且文件完整，跳过安装器");
  } else {
    if (Status s = b.install(in.versionID, *ver, root, installerJava, in.dl); !s) {
      return ended(report, name + " 安装失败: " + s.error().message());
    }
    report.log(name + " 安装完成");
  }

  Result<std::string> dir = b.findInstalled(root, in.versionID, *ver);
  if (!dir) return ended(report, "找不到 " + name + " 版本目录: " + dir.error().message());
  report.log(name + " 版本目录: " + *dir);
  Result<VersionDetail> child = FetchVersionDetailFromFile(joinPath(*dir, baseName(*dir) + ".json"));
  if (!child) return ended(report, "读取 " + name + " 版本 JSON 失败: " + child.error().message());
  VersionDetail merged = MergeInheritedDetail(in.base, *child);
  report.log(strfmt("%s 合并完成，libraries 共 %d 项", name.c_str(), static_cast<int>(merged.Libraries.size())));
  // The game's Java follows the merged version's needs, not the installer's.
  return LoaderStageResult{false, "", std::move(merged), in.javaPath};
}

}  // namespace

LoaderStageResult runLoaderStage(const LoaderStageInput& in, StartReport& report) {
  const bool forge = in.loader == "Forge", neoForge = in.loader == "NeoForge";
  if (in.loader == "Fabric") return fabricBranch(in, report);
  if (!forge && !neoForge) return LoaderStageResult{false, "", in.base, in.javaPath};

  std::string installerJava = in.javaPath;
  if (installerJava.empty()) {
    report.status("准备 Java（安装器需要）");
    Result<JavaRuntimeInfo> java = NewJavaManager(in.paths.RuntimeDir, in.dl)
                                       .EnsureJava(17, [&report](int64_t done, int64_t total, const std::string&) {
                                         if (total > 0) report.progress(static_cast<int>(done * 100 / total), "Java 17");
                                       });
    if (!java) return ended(report, "准备 Java 失败: " + java.error().message());
    installerJava = java->Path;
  }
  return installerBranch(forge ? kForgeBranch : kNeoForgeBranch, in, installerJava, report);
}

}  // namespace jev
