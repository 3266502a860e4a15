/*
 * Runs the community tabs' searches, version lists, translations and downloads as background tasks
 * and reports through pushed ui events. Each public go* function copies its arguments into a task
 * and returns "ok" at once. CurseForge projects are marked by a "cf-" id prefix and converted into
 * Modrinth-shaped JSON, so the page reads both sources alike. A download checks the file name,
 * address, hash and dependency list, then saves into the folder downloadDir picks. For a mod it
 * also fetches the required dependencies for the same version, and every download ends with one
 * outcome and a done event.
 */
#include "ui/community_calls.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/curseforge.h"
#include "core/download.h"
#include "core/fs.h"
#include "core/hash.h"
#include "core/isolation.h"
#include "core/json.h"
#include "core/content.h"
#include "core/mod_dependencies.h"
#include "core/mod_updates.h"
#include "core/modrinth.h"
#include "core/resource.h"
#include "core/settings.h"
#include "base/text.h"
#include "ui/bridge.h"
#include "ui/job_events.h"
#include "ui/task.h"

namespace jev {
namespace {

using ojson = nlohmann::ordered_json;

// Pushes the project's versions, or the lookup's error message; the early return passes along the
// void result of the error push.
void modrinthVersions(const std::string& projectID) {
  auto list = GetModrinthVersions(projectID);
  if (!list) return uiResourceVersionsError(list.error().message());
  uiResourceVersions(toJSON(*list));
}

// The caller routes only ids with the "cf-" prefix here, so substr(3) keeps just the number after
// it.
void curseForgeFiles(const std::string& projectID) {
  std::string rest = projectID.substr(3);
  char* end = nullptr;
  errno = 0;
  // A first character that is not a digit gives -1 without calling strtoll, which would otherwise
  // accept a sign or leading space: "cf-123" gives 123, while "cf-", "cf--5" and "cf- 7" all give
  // -1.
  long long modID =
      rest.empty() || !std::isdigit(static_cast<unsigned char>(rest[0])) ? -1 : std::strtoll(rest.c_str(), &end, 10);
  // modID < 0 is tested first, so end, still null when strtoll was skipped, is never read. The
  // other two tests catch overflow (errno, cleared above so an older value cannot trip it) and
  // trailing text: for "cf-12a" end points at 'a'.
  if (modID < 0 || errno != 0 || *end != '\0') return uiResourceVersionsError("无效的 CurseForge 项目 ID");
  auto files = GetCurseForgeFiles(modID);
  if (!files) return uiResourceVersionsError(files.error().message());
  ojson list = ojson::array();
  // Each file is converted with the prefixed projectID, so the versions the page gets keep the
  // "cf-" id.
  for (const CurseForgeFile& f : *files) list.push_back(toJSON(toModrinthVersion(f, projectID)));
  uiResourceVersions(list);
}

// Where a download goes: a data pack with a world into that world's datapacks
// folder of the target version, anything else as resourceTargetDir says.
Result<std::string> downloadDir(const Settings& settings, const std::string& resType, const std::string& targetVersion,
                                const std::string& world) {
  std::string root = resolveRootDir(settings.GameDir);
  if (resType != "datapack" || world.empty())
    return resourceTargetDir(root, resType, targetVersion, settings.DefaultIsolate);
  return worldDatapacksDir(root, targetVersion, settings.DefaultIsolate, world);
}

// Downloads one file; the reason it failed, or nothing.
std::optional<std::string> downloadResource(const std::string& fileURL, const std::string& name,
                                            const std::string& resType, const std::string& sha1,
                                            const std::string& targetVersion, const std::string& job,
                                            const std::string& world) {
  // Only web addresses: anything else (file:, a bare path) would read local files into the game directory.
  std::string scheme = lowerASCII(fileURL.substr(0, fileURL.find(':')));
  if ((scheme != "https" && scheme != "http") || fileURL.find("://") != scheme.size()) {
    return "不支持的下载地址: " + fileURL;
  }
  // An empty sha1 means no check; any other value must be hex before it reaches the downloader.
  if (!sha1.empty() && !isSha1Hex(sha1)) return "无效的 SHA-1: " + sha1;
  // Settings are read from the file again for each download, dependencies included.
  Result<std::string> dir = downloadDir(LoadSettings(), resType, targetVersion, world);
  if (!dir) return dir.error().message();
  (void)makeDirs(*dir);  // a failure shows as the download's own error
  std::string dest = joinPath(*dir, name);
  uiLog("下载到: " + dest);

  Downloader d = NewDownloader();
  d.OnProgress = [name, job](int64_t done, int64_t total, const std::string&) {
    // An unknown total (0 or less) pushes nothing, which also avoids dividing by zero; 512 of 2048
    // bytes gives 25.
    if (total <= 0) return;
    int pct = static_cast<int>(done * 100 / total);
    // A page that names no job gets the plain progress event instead of the job's.
    job.empty() ? uiProgress(pct, name) : uiJobProgress(job, pct, name);
  };
  // The hash is passed in lowercase, so uppercase hex from the page is accepted.
  if (Status st = d.Download(fileURL, dest, lowerASCII(sha1)); !st) return st.error().message();
  return std::nullopt;
}

// The project ids of a page's list of required dependencies: a JSON array of
// strings; anything else is no list.
std::optional<std::vector<std::string>> requiredList(const std::string& requiredJSON) {
  // No text means the mod has no required dependencies, which is not the same as an invalid list.
  if (requiredJSON.empty()) return std::vector<std::string>{};
  // Parsing without exceptions turns bad JSON into a discarded value, which is not an array and so
  // gives nullopt.
  auto j = nlohmann::json::parse(requiredJSON, nullptr, false);
  if (!j.is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& id : j) {
    if (!id.is_string()) return std::nullopt;
    out.push_back(id.get<std::string>());
  }
  return out;
}

std::string joined(const std::vector<std::string>& list) {
  std::string out;
  // The separator goes only between items: {"a", "b"} gives "a、b".
  for (const std::string& s : list) out += (out.empty() ? "" : "、") + s;
  return out;
}

// Downloads the required dependencies of a mod just saved for `targetVersion`
// into the same folder; what became of them, for the outcome, and whether
// every one that was to be downloaded was.
bool downloadDependencies(const std::vector<std::string>& required, const std::string& targetVersion,
                          const std::string& job, std::string& report) {
  Settings settings = LoadSettings();
  std::string root = resolveRootDir(settings.GameDir);
  Result<ContentPlace> place = contentPlace(root, targetVersion, settings.DefaultIsolate);
  if (!place) {
    // Without an installed version nothing can be matched, so only the count is noted and true is
    // returned: this does not count as a failure.
    report += "；未选择已安装的版本，前置模组（" + std::to_string(required.size()) + " 个）未下载";
    return true;
  }
  // The place's game version and loader are what dependency files are matched against.
  ModTarget target{place->kind.gameVersion, modrinthLoaders(place->kind.loader),
                   resourceTargetDir(root, "mod", targetVersion, settings.DefaultIsolate)};
  // Only plan.files is downloaded; held and refused ids only appear in the report.
  DependencyPlan plan = planDependencies(required, target);
  std::vector<std::string> done, failed;
  for (const DependencyFile& f : plan.files) {
    uiLog("下载前置模组: " + f.filename);
    // Each dependency goes through the same address, hash and progress handling as the main file,
    // into the version's "mod" folder with no world.
    if (auto why = downloadResource(f.url, f.filename, "mod", f.sha1, targetVersion, job, "")) {
      uiLog("前置模组下载失败: " + f.filename + ": " + *why);
      failed.push_back(f.filename + ": " + *why);
    } else {
      done.push_back(f.filename);
    }
  }
  if (!done.empty()) report += "；已下载前置: " + joined(done);
  if (!plan.held.empty()) report += "；已有前置: " + joined(plan.held);
  if (!plan.refused.empty()) report += "；未安装的前置: " + joined(plan.refused);
  if (!failed.empty()) report += "；前置下载失败: " + joined(failed);
  // Held or refused dependencies leave the result true; only a failed download makes it false.
  return failed.empty();
}

void downloadResourceAsync(const std::string& fileURL, const std::string& fileName, const std::string& resType,
                           const std::string& sha1, const std::string& targetVersion, const std::string& job,
                           const std::string& world, const std::string& requiredJSON) {
  // The outcome starts as not ok; only the success branch sets ok and version.
  JobOutcome out{job, "download", fileName, false, "", ""};
  Result<std::string> name = resourceFileName(fileURL, fileName);
  Status address = checkResourceAddress(fileURL, sha1);
  std::optional<std::vector<std::string>> required = requiredList(requiredJSON);
  // The first failure wins, in order: file name, address and hash, dependency list, then the
  // download itself. So nothing is fetched when any input is invalid.
  std::optional<std::string> failure = !name      ? name.error().message()
                                       : !address ? address.error().message()
                                       : !required
                                           ? std::optional<std::string>("无效的前置模组列表")
                                           : downloadResource(fileURL, *name, resType, sha1, targetVersion, job, world);
  if (failure) {
    out.message = "下载失败: " + *failure;
    uiLog(out.message);
  } else {
    std::string report;
    // required holds a value here because an invalid list already failed above; dependencies are
    // tried only for a mod with a non-empty list.
    bool all = resType != "mod" || required->empty() || downloadDependencies(*required, targetVersion, job, report);
    out.ok = all;
    out.version = *name;
    // report already begins with its own separator, so it is appended directly after the name.
    out.message = (all ? "下载完成 ✔ " : "下载未全部完成 ✘ ") + *name + report;
    uiLog(out.message);
    uiStatus(all ? "下载完成" : "下载未全部完成");
  }
  uiOutcome(out);
  // A named job ends only itself in the page; the old page's call ends "every job".
  job.empty() ? uiDone() : uiJobDone(job);
}

}  // namespace

std::string goSearchModrinth(const std::string& query, const std::string& projectType, const std::string& gameVersion,
                             const std::string& loader, int64_t offset, int64_t limit) {
  // [=] copies every argument into the task, which runs after this function has returned.
  startTask(TaskKind::Search, [=] {
    auto r = SearchModrinth(query, projectType, gameVersion, loader, offset, limit);
    if (!r) return uiSearchError(r.error().message());
    uiSearchResults(toJSON(*r));
  });
  return "ok";
}

std::string goSearchCurseForge(const std::string& query, const std::string& projectType, const std::string& gameVersion,
                               const std::string& loader, int64_t offset, int64_t limit) {
  startTask(TaskKind::Search, [=] {
    auto r = SearchCurseForge(query, gameVersion, loader, cfClassID(projectType), offset, limit);
    if (!r) return uiSearchError(r.error().message());
    ojson hits = ojson::array();
    // CurseForge hits are converted to Modrinth hits, and the object below follows Modrinth's
    // result shape, with total_hits taken from the pagination.
    for (const CurseForgeMod& m : r->Data) hits.push_back(toJSON(toModrinthHit(m, projectType)));
    uiSearchResults(
        ojson{{"hits", hits}, {"limit", limit}, {"offset", offset}, {"total_hits", r->Pagination.TotalCount}});
  });
  return "ok";
}

std::string goGetResourceVersions(const std::string& projectID) {
  startTask(TaskKind::ResourceVersions, [projectID] {
    // Only a "cf-" id goes to CurseForge; every other id is taken as a Modrinth project.
    if (projectID.size() > 2 && startsWith(projectID, "cf-"))
      curseForgeFiles(projectID);
    else
      modrinthVersions(projectID);
  });
  return "ok";
}

std::string goGetModrinthVersions(const std::string& projectID) {
  // Always Modrinth, even for an id that starts with "cf-".
  startTask(TaskKind::ResourceVersions, [projectID] { modrinthVersions(projectID); });
  return "ok";
}

std::string goTranslateModrinth(const std::string& projectID) {
  startTask(
      TaskKind::Translation,
      [projectID] {
        auto r = TranslateModrinth(projectID);
        if (!r) {
          uiTranslateError(projectID, r.error().message());
          return;
        }
        uiTranslateResult(projectID, toJSON(*r));
      },
      projectID);
  return "ok";
}

std::string goDownloadResource(const std::string& fileURL, const std::string& fileName, const std::string& resType,
                               const std::string& sha1, const std::string& targetVersion, const std::string& job,
                               const std::string& world, const std::string& requiredJSON) {
  startTask(TaskKind::ResourceDownload,
            [=] { downloadResourceAsync(fileURL, fileName, resType, sha1, targetVersion, job, world, requiredJSON); });
  return "ok";
}

}  // namespace jev
