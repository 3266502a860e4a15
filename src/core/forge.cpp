/*
 * Picks Forge and NeoForge versions from their published listings and installs one by running the
 * loader's own installer JAR with Java against the game root. Each install goes through
 * runInstaller. It makes a temporary working directory, records it in workDirs and marks it with
 * owner.pid. It then downloads and verifies the installer, waits for the game folder's lock file,
 * runs the process under a time limit and the job's cancel flag, and removes the directory.
 * endInstallers ends running installers at shutdown, and removeInstallerLeftovers clears
 * directories that other processes left behind.
 */
#include "core/forge.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "base/log.h"
#include "base/text.h"
#include "core/cancel.h"
#include "core/fabric.h"
#include "core/fs.h"
#include "core/http.h"
#include "core/libraries.h"
#include "core/maven_sha1.h"
#include "core/version.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace jev {
namespace {

// Installers print a line per processed file; this keeps a runaway one bounded.
constexpr size_t kInstallerOutputLimit = 16 * 1024 * 1024;
// What of an installer's output reaches the log, and what its failure says.
constexpr size_t kInstallerLinesLogged = 200, kInstallerLinesTold = 12, kInstallerTextTold = 2048;

// The last `count` lines of an installer's output.
std::vector<std::string> lastLines(const std::string& output, size_t count) {
  std::vector<std::string> lines = nonEmptyLines(output);
  // Keeps only the tail: with 500 non-empty lines and a count of 200, the first 300 are erased,
  // and fewer lines than the count come back unchanged.
  if (lines.size() > count) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
  return lines;
}

// The installer's output in the log, a line per line, its end only.
void logInstallerOutput(const char* name, const std::string& output) {
  logLine(strfmt("%s 安装器输出（最后 %zu 行）:", name, kInstallerLinesLogged));
  for (const std::string& line : lastLines(output, kInstallerLinesLogged)) logLine("  " + line);
}

// The installers' working directories in use by this process.
std::mutex workDirsMu;
// Guarded by workDirsMu. runInstaller adds its directory before doing any work and erases it after
// removing it, so endInstallers only reaches directories that are still in use.
std::set<std::string> workDirs;

// Names the process that owns an installer's working directory.
constexpr const char* kOwnerFile = "owner.pid";

// Two installers writing one game folder's libraries and versions at once
// spoil each other's files, whichever launcher started them: each holds this
// lock file of the folder while it runs.
constexpr const char* kInstallLockFile = ".jev-installer.lock";

// Holds `gameRoot`'s installer lock, first waiting (as long as an installer
// may run, and while the job is not cancelled) for one that holds it now.
Result<platform::File> lockGameFolder(const std::string& gameRoot, std::chrono::seconds timeLimit) {
  auto fail = [](Error e) { return Error::wrap("无法锁定游戏目录供安装器使用", std::move(e)); };
  auto f = platform::openFile(joinPath(gameRoot, kInstallLockFile), platform::OpenMode::ReadWrite);
  if (!f) return fail(f.error());
  // A non-blocking try: a result of false means another holder has the lock, while an error means
  // locking itself failed.
  Result<bool> held = f->lockExclusive(false);
  if (held && !*held) {
    logLine("另一个安装器正在向这个游戏目录安装，等它结束后再继续 ...");
    const CancelFlag cancel = currentCancel();
    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    // Polls every 250 ms until the lock is taken, locking fails, the job is cancelled or timeLimit
    // passes, so the wait can last as long as an installer run.
    while (held && !*held) {
      if (isCancelled(cancel)) return cancelledError();
      if (std::chrono::steady_clock::now() > deadline) return Error("另一个安装器占用这个游戏目录太久，请稍后再试");
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      held = f->lockExclusive(false);
    }
  }
  if (!held) return fail(held.error());
  // The returned file keeps the lock held for as long as the caller keeps it alive.
  return std::move(*f);
}

// What tells the two installers apart.
struct InstallerKind {
  const char* name;        // "Forge" / "NeoForge"
  const char* tempPrefix;  // temporary directory name
  const char* fileName;    // installer file name
};

Status runInstaller(const InstallerKind& kind, const std::vector<std::string>& urls, const std::string& gameRoot,
                    const InstallerRun& how, const Downloader& dl) {
  // Runs before the temporary directory exists, so a failure here leaves nothing to clean up.
  if (Status s = ensureLauncherProfiles(gameRoot); !s) return s;
  // urls must not be empty: its first entry is read here and below without a check.
  logLine(strfmt("%s 安装器 URL: %s", kind.name, urls.front().c_str()));
  Result<std::string> tmp = platform::makeTempDir(kind.tempPrefix);
  if (!tmp) return Error::wrap("创建临时目录失败", tmp.error());
  {
    std::lock_guard lock(workDirsMu);
    // Recorded before anything is downloaded into it, so endInstallers can remove it if the
    // launcher closes mid-install.
    workDirs.insert(*tmp);
  }
  (void)writeFileAtomic(joinPath(*tmp, kOwnerFile), std::to_string(platform::currentProcessId()));

  // Every step that may fail once the directory exists runs inside this lambda, so the cleanup
  // below follows every return path.
  Status result = [&]() -> Status {
    std::string installer = joinPath(*tmp, kind.fileName);
    Status got = downloadVerified(dl, urls.front(), installer);
    // Later URLs are tried only while all earlier ones have failed; if every one fails, got still
    // holds the first URL's error, and that is the one reported.
    for (size_t i = 1; !got && i < urls.size(); ++i) {
      if (downloadVerified(dl, urls[i], installer)) got = {};
    }
    if (!got) return Error::wrap(strfmt("下载 %s 安装器失败", kind.name), got.error());
    logLine(strfmt("%s 安装器已下载: %s", kind.name, installer.c_str()));
    // Taken only after the download, and held until the lambda returns, that is, until the
    // installer process has finished.
    Result<platform::File> lock = lockGameFolder(gameRoot, how.timeLimit);
    if (!lock) return lock.error();
    const CancelFlag cancel = currentCancel();
    // Runs in gameRoot with the captured output capped at kInstallerOutputLimit, bounded by
    // how.timeLimit and by the job's cancel flag.
    Result<platform::ProcessOutput> run =
        platform::runAndCapture(how.javaPath, {"-jar", installer, "--installClient", gameRoot}, kInstallerOutputLimit,
                                gameRoot, how.timeLimit, cancel.get());
    if (!run) return Error::wrap(strfmt("%s 安装器执行失败", kind.name), run.error().withCode(ErrorCode::Installer));
    logInstallerOutput(kind.name, run->output);
    if (run->exitCode != 0) {
      // The error message carries at most the last 12 lines, clipped to kInstallerTextTold, while
      // the log receives up to 200.
      std::string told = clipText(join(lastLines(run->output, kInstallerLinesTold), "\n"), kInstallerTextTold);
      return Error(strfmt("%s 安装器执行失败: exit status %d\n输出: %s", kind.name, run->exitCode, told.c_str()),
                   ErrorKind::Other, ErrorCode::Installer);
    }
    return {};
  }();
  // A cleanup failure is only logged, so it never replaces the installer's own result.
  if (Status s = platform::removeTree(*tmp); !s) logLine("清理临时目录失败: " + s.error().message());
  std::lock_guard lock(workDirsMu);
  workDirs.erase(*tmp);
  return result;
}

}  // namespace

// Only string values under promos are kept. A missing or non-object promos gives an empty map,
// while a non-object document or a parse error fails.
Result<ForgePromotions> FetchForgePromotions() {
  Result<std::string> body =
      httpGet(std::string(kForgeFilesHost) + "/maven/net/minecraftforge/forge/promotions_slim.json");
  if (!body) return body.error();
  ForgePromotions p;
  try {
    nlohmann::json j = nlohmann::json::parse(*body);
    if (!j.is_object()) return Error("promotions 应为 JSON 对象");
    if (j.contains("promos") && j["promos"].is_object()) {
      for (const auto& [k, v] : j["promos"].items()) {
        if (v.is_string()) p.Promos[k] = v.get<std::string>();
      }
    }
  } catch (const std::exception& e) {
    return Error(e.what());
  }
  return p;
}

Result<std::string> FindForgeVersion(const std::string& mcVer) {
  Result<ForgePromotions> p = FetchForgePromotions();
  if (!p) return Error::wrap("获取 Forge 版本列表失败", p.error());
  // Recommended wins over latest, and an entry with an empty version is passed over as if it were
  // absent.
  for (const char* suffix : {"-recommended", "-latest"}) {
    auto it = p->Promos.find(mcVer + suffix);
    if (it != p->Promos.end() && !it->second.empty()) return it->second;
  }
  return Error(strfmt("Minecraft %s 没有对应的 Forge 版本", mcVer.c_str()));
}

std::string ForgeInstallerURL(const std::string& mcVer, const std::string& forgeVer, bool legacySuffix) {
  // With legacySuffix, 1.7.10 and 10.13.4.1614 give the Maven version 1.7.10-10.13.4.1614-1.7.10.
  const std::string v = mcVer + "-" + forgeVer + (legacySuffix ? "-" + mcVer : "");
  return std::string(kForgeMavenHost) + "/net/minecraftforge/forge/" + v + "/forge-" + v + "-installer.jar";
}

Result<NeoForgeVersions> FetchNeoForgeVersions() {
  Result<std::string> body =
      httpGet(std::string(kNeoForgeMavenHost) + "/api/maven/versions/releases/net/neoforged/neoforge");
  if (!body) return body.error();
  NeoForgeVersions out;
  try {
    nlohmann::json j = nlohmann::json::parse(*body);
    if (!j.is_object()) return Error("NeoForge 版本列表应为 JSON 对象");
    if (j.contains("versions") && j["versions"].is_array()) {
      for (const auto& v : j["versions"]) {
        if (v.is_string()) out.Versions.push_back(v.get<std::string>());
      }
    }
  } catch (const std::exception& e) {
    return Error(e.what());
  }
  return out;
}

Result<std::string> FindNeoForgeVersion(const std::string& mcVer) {
  Result<NeoForgeVersions> list = FetchNeoForgeVersions();
  if (!list) return Error::wrap("获取 NeoForge 版本列表失败", list.error());
  std::vector<std::string> parts = split(mcVer, '.');
  if (parts.size() < 2) return Error(strfmt("无效的 MC 版本: %s", mcVer.c_str()));
  // The game's leading "1." is dropped: 1.20.4 gives the prefix "20.4." and 1.21 gives "21.0.";
  // any fourth part of mcVer is ignored.
  const std::string prefix = parts.size() == 2 ? parts[1] + ".0." : parts[1] + "." + parts[2] + ".";
  std::vector<std::string> matches;
  for (const std::string& v : list->Versions) {
    if (startsWith(v, prefix)) matches.push_back(v);
  }
  if (matches.empty()) return Error(strfmt("Minecraft %s 没有对应的 NeoForge 版本", mcVer.c_str()));
  // The list is sorted in ascending order, so the greatest version ends up last. Versions that
  // compare equal, such as 20.4.80-beta and 20.4.80, keep their listing order, so the later-listed
  // one wins.
  std::stable_sort(matches.begin(), matches.end(),
                   [](const std::string& a, const std::string& b) { return compareNumericVersion(a, b) < 0; });
  return matches.back();
}

std::string NeoForgeInstallerURL(const std::string& nfVer) {
  return std::string(kNeoForgeMavenHost) + "/releases/net/neoforged/neoforge/" + nfVer + "/neoforge-" + nfVer +
         "-installer.jar";
}

Status ensureLauncherProfiles(const std::string& gameRoot) {
  std::string path = joinPath(gameRoot, "launcher_profiles.json");
  std::error_code ec;
  // symlink_status looks at the entry itself, so any existing entry, even a dangling link, is left
  // alone; if the check fails, the file is written.
  if (std::filesystem::exists(std::filesystem::symlink_status(toPath(path), ec))) return {};
  if (Status s = makeDirs(gameRoot); !s) return Error::wrap("创建 launcher_profiles.json 失败", s.error());
  if (Status s = writeFileAtomic(path, R"({"profiles":{},"settings":{},"version":3})"); !s) {
    return Error::wrap("创建 launcher_profiles.json 失败", s.error());
  }
  logLine("已创建 launcher_profiles.json: " + path);
  return {};
}

std::chrono::seconds installerTimeLimit(int64_t seconds) {
  // Zero or a negative value gives the 20-minute default, and 90000 is cut to 86400, one day.
  if (seconds <= 0) return kInstallerTimeLimit;
  return std::chrono::seconds(std::min<int64_t>(seconds, 24 * 60 * 60));
}

Status InstallForge(const std::string& mcVer, const std::string& forgeVer, const std::string& gameRoot,
                    const InstallerRun& run, const Downloader& dl) {
  static const InstallerKind kForge{"Forge", "jev-forge-installer", "forge-installer.jar"};
  // The plain Maven name is tried first, and the legacy-suffixed one only if the first fails to
  // download.
  return runInstaller(kForge, {ForgeInstallerURL(mcVer, forgeVer), ForgeInstallerURL(mcVer, forgeVer, true)}, gameRoot,
                      run, dl);
}

Status InstallNeoForge(const std::string& nfVer, const std::string& gameRoot, const InstallerRun& run,
                       const Downloader& dl) {
  static const InstallerKind kNeoForge{"NeoForge", "jev-neoforge-installer", "neoforge-installer.jar"};
  return runInstaller(kNeoForge, {NeoForgeInstallerURL(nfVer)}, gameRoot, run, dl);
}

void endInstallers() {
  // Processes are ended before their directories are removed, so no installer is still writing
  // into a tree that is being deleted.
  platform::endCapturedRuns();
  std::lock_guard lock(workDirsMu);
  for (const std::string& dir : workDirs) (void)platform::removeTree(dir);
}

void removeInstallerLeftovers() {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (fs::directory_iterator it(toPath(platform::tempDir()), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = pathText(it->path().filename());
    // Only the prefixes runInstaller gives its temporary directories; any other entry in the temp
    // directory is left alone.
    if (!startsWith(name, "jev-forge-installer") && !startsWith(name, "jev-neoforge-installer")) continue;
    Result<std::string> owner = readFile(joinPath(pathText(it->path()), kOwnerFile));
    if (owner) {
      int pid = std::atoi(owner->c_str());
      // A directory whose recorded process is still alive is kept, whichever launcher run owns it.
      if (platform::processAlive(pid)) continue;
    } else {
      // Just made by a run that has not named itself yet: left alone for a while.
      std::error_code timeEc;
      // Without owner.pid, age decides: a directory younger than ten minutes, or one whose time
      // cannot be read, is kept.
      auto age = fs::file_time_type::clock::now() - fs::last_write_time(it->path(), timeEc);
      if (timeEc || age < std::chrono::minutes(10)) continue;
    }
    (void)platform::removeTree(pathText(it->path()));
  }
}

}  // namespace jev
