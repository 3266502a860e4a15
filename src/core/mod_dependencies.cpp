/*
 * Resolves required mod dependencies breadth-first into a download plan. Each project id is
 * validated and matched against the mods folder. Otherwise it is listed from Modrinth or
 * CurseForge, and its newest fitting file is planned and its required projects queued. readHeld
 * indexes the folder once, and planDependencies adds each planned file to that index.
 */
#include "core/mod_dependencies.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "base/text.h"
#include "core/content.h"
#include "core/curseforge.h"
#include "core/fs.h"
#include "core/hash.h"
#include "core/modrinth.h"
#include "platform/file.h"

namespace jev {
namespace {

// Counted over the distinct projects seen, held and refused ones included; the 33rd and every
// later one is refused.
constexpr size_t kMaxProjects = 32;

// One downloadable file of a project, from either service.
struct Candidate {
  std::string name;  // the version's name
  std::vector<std::string> gameVersions, loaders;
  std::string date;
  DependencyFile file;
  std::vector<std::string> needs;
};

// What the mods folder holds: its files by name and SHA-1, and the projects
// Modrinth knows them as.
struct Held {
  // Keys are file names with the disabled suffix removed, SHA-1 digests and Modrinth project ids;
  // each maps to the file's name as it stands in the folder.
  std::map<std::string, std::string> byName, bySha1, byProject;  // -> file in the folder
};

bool isProjectID(const std::string& id) {
  auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  if (startsWith(id, "cf-")) {
    std::string n = id.substr(3);
    // At most 18 digits keeps the number within std::stoll's range, which candidates relies on
    // after this check.
    return !n.empty() && n.size() <= 18 && std::all_of(n.begin(), n.end(), digit);
  }
  return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
  });
}

std::vector<std::string> requiredOf(const std::vector<ModrinthDependency>& deps) {
  std::vector<std::string> out;
  for (const ModrinthDependency& d : deps)
    if (d.DependencyType == "required" && !d.ProjectID.empty()) out.push_back(d.ProjectID);
  return out;
}

Result<std::vector<Candidate>> candidates(const std::string& project) {
  std::vector<Candidate> out;
  // Either service's version record, with the file to take (the primary, first one).
  auto add = [&](const auto& v, const auto& file) {
    out.push_back({v.Name,
                   v.GameVersions,
                   v.Loaders,
                   v.DatePublished,
                   {project, file.URL, file.Filename, lowerASCII(file.SHA1), file.Size},
                   requiredOf(v.Dependencies)});
  };
  if (startsWith(project, "cf-")) {
    auto files = GetCurseForgeFiles(std::stoll(project.substr(3)));
    if (!files) return files.error();
    for (const CurseForgeFile& f : *files) {
      mVersion v = toModrinthVersion(f, project);
      // CurseForge files are converted to Modrinth's shape, so both services fill a Candidate the
      // same way.
      add(v, v.Files.front());
    }
    return out;
  }
  auto list = GetModrinthVersions(project);
  if (!list) return list.error();
  for (const ModrinthVersion& v : *list)
    if (!v.Files.empty()) add(v, v.Files.front());
  return out;
}

bool fits(const Candidate& c, const ModTarget& t) {
  if (std::find(c.gameVersions.begin(), c.gameVersions.end(), t.gameVersion) == c.gameVersions.end()) return false;
  // The game version must match exactly; an empty loader list on either side accepts any loader.
  if (t.loaders.empty() || c.loaders.empty()) return true;
  return std::any_of(c.loaders.begin(), c.loaders.end(), [&](const std::string& l) {
    // The candidate's loader names are lowercased before they are looked up in the target's list.
    return std::find(t.loaders.begin(), t.loaders.end(), lowerASCII(l)) != t.loaders.end();
  });
}

// The fitting file published last; among equal dates the service's first.
const Candidate* newest(const std::vector<Candidate>& list, const ModTarget& t) {
  const Candidate* best = nullptr;
  for (const Candidate& c : list)
    if (fits(c, t) && (!best || c.date > best->date)) best = &c;
  return best;
}

Held readHeld(const std::string& modsDir) {
  Held h;
  std::error_code ec;
  std::vector<std::string> hashes;
  for (std::filesystem::directory_iterator it(toPath(modsDir), ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string file = pathText(it->path().filename());
    // A switched-off mod is indexed under its enabled name, so it still counts as held.
    std::string name = endsWith(file, kDisabledSuffix) ? file.substr(0, file.size() - kDisabledSuffix.size()) : file;
    if (!endsWith(lowerASCII(name), ".jar")) continue;
    h.byName[name] = file;
    std::string sha1 = sha1OfPath(joinPath(modsDir, file)).value_or("");
    // When two files share a digest, the first one found keeps it.
    if (sha1.empty() || h.bySha1.count(sha1)) continue;
    h.bySha1[sha1] = file;
    hashes.push_back(sha1);
  }
  if (hashes.empty()) return h;
  // Without this answer the names and hashes still match.
  if (auto known = LookupModrinthHashes(hashes))
    for (const auto& [sha1, v] : *known)
      if (auto it = h.bySha1.find(lowerASCII(sha1)); it != h.bySha1.end() && !v.ProjectID.empty())
        h.byProject[v.ProjectID] = it->second;
  return h;
}

std::string wanted(const ModTarget& t) {
  // Used in the refusal text, for example "1.20.1 fabric", or the game version alone when no
  // loader is set.
  std::string loader = t.loaders.empty() ? "" : " " + t.loaders.front();
  return t.gameVersion + loader;
}

}  // namespace

DependencyPlan planDependencies(const std::vector<std::string>& required, const ModTarget& target) {
  DependencyPlan plan;
  if (required.empty()) return plan;
  Held held = readHeld(target.modsDir);
  std::deque<std::string> queue(required.begin(), required.end());
  std::set<std::string> seen;
  while (!queue.empty()) {
    std::string project = queue.front();
    queue.pop_front();
    // A project reached along several paths is handled once.
    if (!seen.insert(project).second) continue;
    if (seen.size() > kMaxProjects) {
      plan.refused.push_back(project + ": 前置层级过多，未继续");
      continue;
    }
    if (!isProjectID(project)) {
      plan.refused.push_back(project + ": 无效的项目 ID");
      continue;
    }
    // The project match comes before any listing request, so a mod already held costs no network
    // call.
    if (auto it = held.byProject.find(project); it != held.byProject.end()) {
      plan.held.push_back(it->second);
      continue;
    }
    auto list = candidates(project);
    if (!list) {
      plan.refused.push_back(project + ": " + list.error().message());
      continue;
    }
    // Refusals name the first listed version, or the id when the project lists none.
    std::string label = list->empty() ? project : list->front().name;
    const Candidate* best = newest(*list, target);
    if (!best) {
      plan.refused.push_back(label + ": 没有适合 " + wanted(target) + " 的文件");
      continue;
    }
    const DependencyFile& f = best->file;
    if (auto it = held.byName.find(f.filename); it != held.byName.end()) {
      plan.held.push_back(it->second);
      continue;
    }
    if (auto it = held.bySha1.find(f.sha1); it != held.bySha1.end()) {
      plan.held.push_back(it->second);
      continue;
    }
    if (f.url.empty()) {
      plan.refused.push_back(label + ": 作者未开放第三方下载");
      continue;
    }
    if (!isSha1Hex(f.sha1)) {
      plan.refused.push_back(label + ": 文件没有 SHA-1，无法校验");
      continue;
    }
    plan.files.push_back(f);
    // Marks the file as held, so a later project whose newest file has the same name is reported
    // held instead of being downloaded again.
    held.byName[f.filename] = f.filename;
    // Only a planned file's dependencies are followed; held and refused projects add nothing to
    // the queue.
    queue.insert(queue.end(), best->needs.begin(), best->needs.end());
  }
  return plan;
}

}  // namespace jev
