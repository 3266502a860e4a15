/*
 * Installs mod loaders as versions of their own. installLoader dispatches on the loader name.
 * Forge and NeoForge go through installerBranch. It resolves the build and reuses a complete
 * installed version found by its content. Otherwise it gets a Java, runs the official installer,
 * and finds what that wrote by comparing version JSON write times before and after. Fabric and
 * Quilt go through metaBranch, which fetches the meta service's profile and writes it as a version
 * JSON. missingLoaderFiles is the completeness test used both before and after an installer run.
 */
#include "core/loader.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>

#include "base/text.h"
#include "core/fabric.h"
#include "core/forge.h"
#include "core/fs.h"
#include "core/http.h"
#include "core/installed.h"
#include "core/java_manager.h"
#include "core/libraries.h"
#include "core/loader_kind.h"

namespace jev {
namespace {

namespace fs = std::filesystem;

// When each version JSON under root/versions was last written, by directory.
std::map<std::string, fs::file_time_type> versionStamps(const std::string& root) {
  // A missing versions directory gives an empty map. A directory without a readable version JSON
  // is left out. An iteration error ends the scan with what was gathered so far.
  std::map<std::string, fs::file_time_type> out;
  std::error_code ec;
  for (fs::directory_iterator it(toPath(joinPath(root, "versions")), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = pathText(it->path().filename());
    std::error_code timeEc;
    fs::file_time_type t = fs::last_write_time(toPath(versionJSONPath(root, name)), timeEc);
    if (!timeEc) out[name] = t;
  }
  return out;
}

// Whether the version JSON `id` is `loader` `version` for `game`.
bool isLoaderVersion(const std::string& root, const std::string& id, const std::string& loader,
                     const std::string& version, const std::string& game) {
  // A JSON that cannot be read is never a match.
  Result<VersionDetail> own = FetchVersionDetailFromFile(versionJSONPath(root, id));
  if (!own) return false;
  LoaderKind k = classifyVersion(*own);
  // The game version comes from the JSON's loader arguments or coordinates; failing that, its
  // parent version id stands in. Example: a Fabric profile without an intermediary library that
  // inherits "1.20.1" plays "1.20.1".
  const std::string plays = !k.gameVersion.empty() ? k.gameVersion : own->InheritsFrom;
  return k.loader == loader && k.loaderVersion == version && plays == game;
}

// The installed version of `loader` `version` for `game`: among `names`, the
// first whose content says so.
std::optional<std::string> findLoaderVersion(const std::string& root, const std::vector<std::string>& names,
                                             const std::string& loader, const std::string& version,
                                             const std::string& game) {
  // The first match in `names` order wins; keysOf gives names sorted, because they come from a
  // std::map.
  for (const std::string& n : names) {
    if (isLoaderVersion(root, n, loader, version, game)) return n;
  }
  return std::nullopt;
}

std::vector<std::string> keysOf(const std::map<std::string, fs::file_time_type>& m) {
  std::vector<std::string> out;
  for (const auto& [k, v] : m) out.push_back(k);
  return out;
}

// The Java an installer runs on: the configured one, else what the Java
// settings give for the newer of 17 and the game's own need.
Result<std::string> installerJava(const LoaderInstallInput& in, StartReport& report) {
  if (!in.javaPath.empty()) return in.javaPath;
  // Example: a game needing Java 8 gets 17; one needing 21 gets 21.
  const int major = std::max(17, in.game.JavaVersion.MajorVersion);
  report.status("准备 Java（安装器需要）");
  JavaManager jm = NewJavaManager(in.runtimeDir, in.dl);
  jm.Settings = in.java;
  const std::string label = strfmt("Java %d", major);
  Result<JavaRuntimeInfo> java = jm.EnsureJava(major, [&](int64_t done, int64_t total, const std::string&) {
    // Progress is shown only when the total is known; done*100/total gives a percentage from 0 to
    // 100.
    if (total > 0) report.progress(static_cast<int>(done * 100 / total), label);
  });
  if (!java) return Error::wrap("准备 Java 失败", java.error());
  return java->Path;
}

Result<LoaderInstall> readInstalled(const std::string& root, const std::string& id, const std::string& name) {
  Result<VersionDetail> own = FetchVersionDetailFromFile(versionJSONPath(root, id));
  if (!own) return Error::wrap("读取 " + name + " 版本 JSON 失败", own.error());
  return LoaderInstall{id, std::move(*own)};
}

Result<LoaderInstall> installerBranch(const LoaderInstallInput& in, StartReport& report) {
  const std::string& name = in.loader;
  const bool forge = name == "Forge";
  const std::string& root = in.rootDir;
  const std::string librariesDir = joinPath(root, "libraries");
  report.log("===== 准备安装 " + name + " =====");
  std::string ver = in.loaderVersion;
  // No build asked for: the loader's service names one.
  if (ver.empty()) {
    Result<std::string> found = forge ? FindForgeVersion(in.gameVersion) : FindNeoForgeVersion(in.gameVersion);
    if (!found) return Error::wrap("查询 " + name + " 版本失败", found.error());
    ver = *found;
  }
  report.log(name + " 版本: " + ver);
  report.status("安装 " + name + " " + ver);

  // The installer takes tens of seconds: a version already complete on disk
  // is used as it is.
  const auto before = versionStamps(root);
  if (auto id = findLoaderVersion(root, keysOf(before), name, ver, in.gameVersion)) {
    Result<LoaderInstall> known = readInstalled(root, *id, name);
    // An unreadable or incomplete installed version falls through to a fresh installer run.
    if (known && missingLoaderFiles(known->own, librariesDir).empty()) {
      report.log(name + " " + ver + " 已安装且文件完整，跳过安装器");
      return known;
    }
  }

  Result<std::string> java = installerJava(in, report);
  if (!java) return java.error();
  const InstallerRun run{*java, in.installerTimeLimit};
  Status ran = forge ? InstallForge(in.gameVersion, ver, root, run, in.dl) : InstallNeoForge(ver, root, run, in.dl);
  if (!ran) return Error::wrap(name + " 安装失败", ran.error());
  report.log(name + " 安装完成");

  // The directory this run wrote: a new or rewritten JSON saying it is this
  // loader, whatever the installer named it.
  const auto after = versionStamps(root);
  std::vector<std::string> written;
  for (const auto& [dir, t] : after) {
    auto was = before.find(dir);
    // New directories and ones whose JSON timestamp changed both count as written by this run.
    if (was == before.end() || was->second != t) written.push_back(dir);
  }
  std::optional<std::string> id = findLoaderVersion(root, written, name, ver, in.gameVersion);
  // If nothing written identifies as this build, every version directory is searched.
  if (!id) id = findLoaderVersion(root, keysOf(after), name, ver, in.gameVersion);
  if (!id) return Error("找不到 " + name + " 版本目录: 安装器没有写出 " + name + " " + ver + " 的版本");
  report.log(name + " 版本目录: " + joinPath(root, "versions", *id));
  Result<LoaderInstall> installed = readInstalled(root, *id, name);
  if (!installed) return installed;
  // The installer's output is checked the same way as an existing install, so a half-finished run
  // is an error, not a version.
  if (std::vector<std::string> missing = missingLoaderFiles(installed->own, librariesDir); !missing.empty()) {
    return Error(strfmt("%s 安装器没有生成完整的文件（缺少 %s）", name.c_str(), join(missing, ", ").c_str()));
  }
  return installed;
}

Result<LoaderInstall> metaBranch(const MetaLoader& meta, const LoaderInstallInput& in, StartReport& report) {
  const std::string name = meta.name;
  report.log("===== 准备安装 " + name + " =====");
  std::string ver = in.loaderVersion;
  if (ver.empty()) {
    Result<std::vector<FabricLoaderVersion>> loaders = FetchMetaLoaders(meta);
    if (!loaders) return Error::wrap("获取 " + name + " Loader 列表失败", loaders.error());
    // An empty result means the list had nothing installable.
    ver = newestMetaLoader(meta, *loaders);
    if (ver.empty()) return Error(name + " Loader 列表为空，没有可安装的版本");
  }
  report.log(name + " Loader 版本: " + ver);
  report.status("安装 " + name + " " + ver);

  Result<std::string> body = httpGet(MetaProfileURL(meta, in.gameVersion, ver));
  if (!body) return Error::wrap("获取 " + name + " profile 失败", body.error());
  Result<VersionDetail> profile = decodeVersionDetail(*body);
  if (!profile) return Error::wrap("解析 " + name + " profile 失败", profile.error());
  // A profile without a main class or libraries could not start, so it is refused before anything
  // is written.
  if (profile->MainClass.empty() || profile->Libraries.empty()) {
    return Error("解析 " + name + " profile 失败: 没有主类或依赖");
  }
  // Example: idPrefix + "0.15.0" + "-" + "1.20.1"; it is checked next because it becomes a
  // directory name.
  const std::string id = meta.idPrefix + ver + "-" + in.gameVersion;
  if (Status s = checkFileNameID(id); !s) return Error::wrap(name + " 版本 id 不可用", s.error());

  // The profile as the service wrote it, which other launchers read too;
  // rewritten only where it does not name its id and parent as ours.
  std::string text = *body;
  // The service's bytes are kept as they are when the id and parent already agree; otherwise the
  // edited profile is re-encoded.
  if (profile->ID != id || profile->InheritsFrom != in.gameVersion) {
    profile->ID = id;
    profile->InheritsFrom = in.gameVersion;
    text = encodeVersionDetail(*profile);
  }
  const std::string path = versionJSONPath(in.rootDir, id);
  if (Status s = makeDirs(dirName(path)); !s) return Error::wrap("写入 " + name + " 版本失败", s.error());
  // Directories are created first, and the JSON is written atomically.
  if (Status s = writeFileAtomic(path, text); !s) return Error::wrap("写入 " + name + " 版本失败", s.error());
  report.log(name + " Loader " + ver + " 已安装为版本 " + id);
  return LoaderInstall{id, std::move(*profile)};
}

}  // namespace

// Runs the library plan with an empty client JAR and ignores its classpath. A coordinate-only
// library without SHA-1 that already exists yields no task, so it is not checked here; one that is
// absent shows up as missing.
std::vector<std::string> missingLoaderFiles(const VersionDetail& own, const std::string& librariesDir) {
  LibraryPlan plan = planLibraries(own.Libraries, "", librariesDir);
  std::vector<std::string> missing = missingPlacedFiles(plan.placed);
  for (const BatchTask& t : plan.tasks) {
    if (!fileHolds(t.Dest, t.SHA1)) missing.push_back(t.Name);
  }
  // Installer-only files have no checksum; only their presence as regular files is checked.
  for (const std::string& rel : installerMadeFiles(own)) {
    if (!isRegularFile(joinPath(librariesDir, rel))) missing.push_back(rel);
  }
  return missing;
}

// Loader names are compared exactly, case included.
Result<LoaderInstall> installLoader(const LoaderInstallInput& in, StartReport& report) {
  if (in.loader == "Forge" || in.loader == "NeoForge") return installerBranch(in, report);
  if (in.loader == "Fabric") return metaBranch(kFabricMeta, in, report);
  if (in.loader == "Quilt") return metaBranch(kQuiltMeta, in, report);
  return Error("未知的加载器: " + in.loader);
}

}  // namespace jev
