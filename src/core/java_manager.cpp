#include "core/java_manager.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

#include "base/log.h"
#include "base/text.h"
#include "core/defaults.h"
#include "core/fs.h"
#include "core/http.h"
#include "core/java.h"
#include "platform/file.h"
#include "platform/system.h"

namespace jev {
namespace {

constexpr const char* kRuntimeIndexURL =
    "https://launchermeta.mojang.com/v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json";

std::string runtimeHome(const std::string& runtimeDir, int major) {
  return joinPath(runtimeDir, strfmt("java-%d", major));
}

int versionNumber(const std::string& name) {
  std::string first = name.substr(0, name.find('.'));
  if (first.empty() || first.size() > 9) return 0;
  for (char c : first) {
    if (c < '0' || c > '9') return 0;
  }
  return std::stoi(first);
}

struct ManifestFile {
  std::string path;
  std::string type;
  bool executable = false;
  std::string url, sha1;
  int64_t size = -1;   // -1: not given
  std::string target;  // links
};

// Whether creating `rel` below `home` stays in real directories: no existing
// element of its path below `home` is a link (the last one only when
// `includingLast`). Links of the manifest are never followed while writing.
bool noLinkOnTheWay(const std::string& home, const std::string& rel, bool includingLast) {
  std::vector<std::string> parts = split(cleanPath(rel), '/');
  std::string at = home;
  for (size_t i = 0; i < parts.size(); i++) {
    if (i + 1 == parts.size() && !includingLast) break;
    at = joinPath(at, parts[i]);
    std::error_code ec;
    auto st = std::filesystem::symlink_status(toPath(at), ec);
    if (st.type() == std::filesystem::file_type::not_found) return true;
    if (ec || std::filesystem::is_symlink(st)) return false;
  }
  return true;
}

// Whether what `path` really reaches (links resolved) lies inside `home`.
bool resolvesInside(const std::string& home, const std::string& path) {
  std::error_code ec;
  std::filesystem::path root = std::filesystem::weakly_canonical(toPath(home), ec);
  if (ec) return false;
  std::filesystem::path real = std::filesystem::weakly_canonical(toPath(path), ec);
  if (ec) return false;
  std::string r = pathText(real.lexically_relative(root));
  return !r.empty() && r != "." && staysInside(r);
}

bool runtimeStarted(const std::string& home) {
  std::error_code ec;
  return std::filesystem::is_directory(toPath(home), ec) && !std::filesystem::is_empty(toPath(home), ec) && !ec;
}

std::mutex& provisionMutex() {
  static std::mutex mu;
  return mu;
}

// The runtime the index offers for a major version: the component whose
// first entry names that version, else the component known for it.
struct RuntimeChoice {
  std::string component, versionName, manifestURL, manifestSHA1;
};

Result<RuntimeChoice> chooseRuntime(const std::string& indexBody, int majorVersion) {
  using nlohmann::json;
  json index;
  try {
    index = json::parse(indexBody);
  } catch (const std::exception& e) {
    return Error::wrap("解析 Java 运行时索引失败", Error(e.what()));
  }
  if (!index.is_object() || !index.contains(platform::kRuntimePlatform) ||
      !index[platform::kRuntimePlatform].is_object()) {
    return Error(strfmt("平台 %s 无可用 Java 运行时", platform::kRuntimePlatform));
  }
  const json& platform = index[platform::kRuntimePlatform];
  auto firstEntry = [](const json& list) -> const json* {
    return list.is_array() && !list.empty() && list[0].is_object() ? &list[0] : nullptr;
  };
  auto text = [](const json& obj, const char* a, const char* b) -> std::string {
    if (!obj.is_object() || !obj.contains(a) || !obj[a].is_object()) return "";
    const json& inner = obj[a];
    return inner.contains(b) && inner[b].is_string() ? inner[b].get<std::string>() : "";
  };

  std::string component;
  const json* entry = nullptr;
  for (const auto& [name, list] : platform.items()) {
    const json* first = firstEntry(list);
    if (first && versionNumber(text(*first, "version", "name")) == majorVersion) {
      component = name;
      entry = first;
      break;
    }
  }
  if (!entry) {
    component = javaRuntimeForVersion(majorVersion);
    if (component.empty()) return Error(strfmt("Java %d 无对应的 Mojang 运行时", majorVersion));
    entry = platform.contains(component) ? firstEntry(platform[component]) : nullptr;
    if (!entry) return Error(strfmt("运行时 %s 不存在", component.c_str()));
  }
  return RuntimeChoice{component, text(*entry, "version", "name"), text(*entry, "manifest", "url"),
                       text(*entry, "manifest", "sha1")};
}

// Every entry of a runtime's manifest. An empty document or one without
// "files" lists nothing; the caller reports that as a manifest without
// files, not as a broken one.
Result<std::vector<ManifestFile>> parseRuntimeManifest(const std::string& body) {
  using nlohmann::json;
  std::vector<ManifestFile> files;
  try {
    json manifest = json::parse(body);
    if (!manifest.is_null() && !manifest.is_object())
      return Error::wrap("解析 Java manifest 失败", Error("不是 JSON 对象"));
    const json fileMap = manifest.is_object() ? manifest.value("files", json()) : json();
    if (!fileMap.is_null() && !fileMap.is_object())
      return Error::wrap("解析 Java manifest 失败", Error("files 不是 JSON 对象"));
    for (const auto& [path, f] : fileMap.items()) {
      ManifestFile mf;
      mf.path = path;
      if (f.is_null()) {
        files.push_back(std::move(mf));
        continue;
      }
      mf.type = f.value("type", "");
      mf.executable = f.value("executable", false);
      mf.target = f.value("target", "");
      if (f.contains("downloads") && f["downloads"].contains("raw")) {
        const json& raw = f["downloads"]["raw"];
        mf.url = raw.value("url", "");
        mf.sha1 = raw.value("sha1", "");
        if (raw.contains("size") && raw["size"].is_number_integer()) mf.size = raw["size"].get<int64_t>();
      }
      files.push_back(std::move(mf));
    }
  } catch (const std::exception& e) {
    return Error::wrap("解析 Java manifest 失败", Error(e.what()));
  }
  return files;
}

// The manifest's files as downloads into `home`, without any whose path
// climbs out of the runtime directory or through one of its links: those
// would write anywhere.
std::vector<BatchTask> runtimeDownloads(const std::string& home, const std::vector<ManifestFile>& files) {
  std::vector<BatchTask> tasks;
  for (const ManifestFile& f : files) {
    if (f.type != "file" || f.url.empty()) continue;
    if (!staysInside(f.path) || !noLinkOnTheWay(home, f.path, false)) {
      logLine("跳过运行时目录之外的文件: " + f.path);
      continue;
    }
    tasks.push_back(BatchTask{f.url, {}, joinPath(home, f.path), f.sha1, f.path, f.size});
  }
  return tasks;
}

// The runtime runs only with its directories, its executable flags and its
// links: places them below `home`, never through a link and never with a
// link that leads out of `home`.
void placeModesAndLinks(const std::string& home, const std::vector<ManifestFile>& files) {
  std::vector<std::string> links;
  for (const ManifestFile& f : files) {
    if (!staysInside(f.path)) continue;
    std::string at = joinPath(home, f.path);
    if (f.type == "directory") {
      if (noLinkOnTheWay(home, f.path, true)) (void)makeDirs(at);
    } else if (f.type == "file") {
      // A mode change follows links: only real files of the runtime get one.
      std::error_code ec;
      if (noLinkOnTheWay(home, f.path, true) &&
          std::filesystem::is_regular_file(std::filesystem::symlink_status(toPath(at), ec)))
        (void)platform::setMode(at, f.executable ? 0755 : 0644);
    } else if (f.type == "link") {
      if (!runtimeLinkInside(f.path, f.target) || !noLinkOnTheWay(home, f.path, false)) {
        logLine("拒绝指向运行时目录之外的链接: " + f.path + " -> " + f.target);
        continue;
      }
      (void)makeDirs(dirName(at));
      (void)platform::removeFile(at);
      if (Status s = platform::makeSymlink(f.target, at); !s) {
        logLine(strfmt("创建链接失败: %s -> %s (%s)", at.c_str(), f.target.c_str(), s.error().message().c_str()));
        continue;
      }
      links.push_back(at);
    }
  }
  // Each link passed its own check; together, one may lead through another
  // out of the directory. What a link really reaches decides; removing one
  // can change where others lead, so look again until nothing changes.
  for (bool removed = true; removed;) {
    removed = false;
    for (auto it = links.begin(); it != links.end();) {
      if (resolvesInside(home, *it)) {
        ++it;
        continue;
      }
      logLine("拒绝经由链接离开运行时目录的链接: " + *it);
      (void)platform::removeFile(*it);
      it = links.erase(it);
      removed = true;
    }
  }
}

}  // namespace

JavaManager NewJavaManager(const std::string& runtimeDir, const Downloader& dl) {
  return JavaManager{runtimeDir, dl, {}};
}

std::string javaRuntimeForVersion(int majorVersion) {
  if (majorVersion <= 8) return "jre-legacy";
  switch (majorVersion) {
    case 16:
      return "java-runtime-alpha";
    case 17:
      return "java-runtime-gamma";
    case 21:
      return "java-runtime-delta";
    default:
      return "";
  }
}

bool runtimeLinkInside(const std::string& linkPath, const std::string& target) {
  if (!staysInside(linkPath) || target.empty() || target.front() == '/') return false;
  std::string dir = dirName(cleanPath(linkPath));
  return staysInside(dir == "." ? target : dir + "/" + target);
}

std::optional<JavaRuntimeInfo> JavaManager::findLocalJava(int majorVersion) const {
  std::string home = runtimeHome(RuntimeDir, majorVersion);
  std::string exe = joinPath(home, "bin", platform::kJavaExecutable);
  if (!isRegularFile(exe) || !isRegularFile(joinPath(home, kRuntimeCompleteFile))) return std::nullopt;
  return JavaRuntimeInfo{majorVersion, exe, "local"};
}

Result<JavaRuntimeInfo> JavaManager::EnsureJava(int majorVersion, const ProgressFunc& onProgress) const {
  {
    std::lock_guard lock(provisionMutex());
    if (auto local = findLocalJava(majorVersion)) return *local;
    // An interrupted provisioning is finished before anything else is taken.
    if (Settings.autoDownload && runtimeStarted(runtimeHome(RuntimeDir, majorVersion))) {
      logLine(strfmt("Java %d 运行时不完整，正在修复...", majorVersion));
      return downloadJava(majorVersion, onProgress);
    }
  }
  // Looked for outside the lock: asking a Java its version takes a while.
  auto system = [&]() -> std::optional<JavaRuntimeInfo> {
    std::string sys = FindJava(majorVersion);
    if (sys.empty()) return std::nullopt;
    return JavaRuntimeInfo{majorVersion, sys, "system"};
  };
  if (Settings.preferSystem) {
    if (auto sys = system()) return *sys;
  }
  if (Settings.autoDownload) {
    std::lock_guard lock(provisionMutex());
    if (auto local = findLocalJava(majorVersion)) return *local;
    return downloadJava(majorVersion, onProgress);
  }
  if (!Settings.preferSystem) {
    if (auto sys = system()) return *sys;
  }
  return Error(strfmt("未找到 Java %d，且已关闭自动下载 Java", majorVersion), ErrorKind::Other, ErrorCode::JavaMissing);
}

Result<JavaRuntimeInfo> JavaManager::downloadJava(int majorVersion, const ProgressFunc& onProgress) const {
  logLine(strfmt("从 Mojang 官方索引获取 Java %d 运行时...", majorVersion));
  Result<std::string> indexBody = httpGet(kRuntimeIndexURL);
  if (!indexBody) return Error::wrap("获取 Java 运行时索引失败", indexBody.error());
  Result<RuntimeChoice> choice = chooseRuntime(*indexBody, majorVersion);
  if (!choice) return choice.error();
  logLine(strfmt("✓ 使用运行时: %s (Java %s)", choice->component.c_str(), choice->versionName.c_str()));

  Result<std::string> manifestBody = httpGet(choice->manifestURL, choice->manifestSHA1);
  if (!manifestBody) return Error::wrap("获取 Java manifest 失败", manifestBody.error());
  Result<std::vector<ManifestFile>> files = parseRuntimeManifest(*manifestBody);
  if (!files) return files.error();
  logLine(strfmt("共 %d 个文件需要下载", static_cast<int>(files->size())));

  std::string home = runtimeHome(RuntimeDir, majorVersion);
  (void)makeDirs(home);
  // Not complete again until every file has been verified below.
  std::string marker = joinPath(home, kRuntimeCompleteFile);
  if (Status s = platform::removeFile(marker); !s) return Error::wrap("下载 Java 文件失败", s.error());

  std::vector<BatchTask> tasks = runtimeDownloads(home, *files);
  if (tasks.empty()) return Error("manifest 中无有效文件");
  logLine(strfmt("开始下载 Java %d（共 %d 个文件，%d 路并发）...", majorVersion, static_cast<int>(tasks.size()),
                 kSmallFileConcurrency));
  std::string label = strfmt("Java %d", majorVersion);
  Status batch = Downloader.DownloadBatch(tasks, kSmallFileConcurrency, [&](int done, int total, const std::string&) {
    if (onProgress) onProgress(done, total, label);
  });
  // Applied after a partial failure too, so that a repair has less to do.
  placeModesAndLinks(home, *files);
  if (!batch) return Error::wrap("下载 Java 文件失败", batch.error());

  std::string exe = joinPath(home, "bin", platform::kJavaExecutable);
  if (!isRegularFile(exe)) {
    return Error::wrap("下载后未找到 java", Error(strfmt("stat %s: %s", exe.c_str(), std::strerror(ENOENT))));
  }
  if (Status s = writeFileAtomic(marker, choice->component + " " + choice->versionName + "\n"); !s)
    return Error::wrap("标记 Java 运行时完成失败", s.error());
  logLine(strfmt("Java %d 就绪（来源：Mojang 官方）", majorVersion));
  return JavaRuntimeInfo{majorVersion, exe, "Mojang"};
}

}  // namespace jev
