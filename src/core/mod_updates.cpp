/*
 * Finds newer Modrinth files for a game version's mods and swaps one in. findModUpdates turns the
 * version's loader into Modrinth loader names and hashes each listed mod by SHA-1. It then sends
 * one batched lookup limited to those loaders and the game version, and reports each mod whose
 * returned primary file has a different SHA-1. toJSON turns those records into the page's array.
 * applyModUpdate takes one record, checks its hash and address, downloads the new file beside the
 * old one, and removes the old one only after the download succeeded.
 */
#include "core/mod_updates.h"

#include <filesystem>
#include <map>
#include <system_error>

#include "base/text.h"
#include "core/download.h"
#include "core/fs.h"
#include "core/hash.h"
#include "core/modrinth.h"
#include "core/resource.h"
#include "platform/file.h"

namespace jev {
namespace {

bool webAddress(const std::string& url) {
  std::string scheme = lowerASCII(url.substr(0, url.find(':')));
  return (scheme == "https" || scheme == "http") && url.find("://") == scheme.size();
}

}  // namespace

// Anything else, including an empty loader, gives no names, which makes findModUpdates return an
// empty list without asking Modrinth.
std::vector<std::string> modrinthLoaders(const std::string& loader) {
  if (loader == "Fabric") return {"fabric"};
  if (loader == "Quilt") return {"quilt", "fabric"};
  if (loader == "Forge") return {"forge"};
  if (loader == "NeoForge") return {"neoforge"};
  return {};
}

Result<std::vector<ModUpdate>> findModUpdates(const ContentPlace& place) {
  std::vector<ModUpdate> out;
  std::vector<std::string> loaders = modrinthLoaders(place.kind.loader);
  if (loaders.empty()) return out;
  std::string mods = joinPath(place.gameDir, "mods");
  std::map<std::string, std::string> fileOf;  // sha1 -> file
  std::vector<std::string> hashes;
  for (const ModEntry& m : listContent(place).mods) {
    // A file that cannot be hashed yields "" and is skipped. When two files share a SHA-1, only
    // the first one listed is kept, so each hash maps to exactly one file.
    std::string sha1 = sha1OfPath(joinPath(mods, m.file)).value_or("");
    if (sha1.empty() || fileOf.count(sha1)) continue;
    fileOf[sha1] = m.file;
    hashes.push_back(sha1);
  }
  if (hashes.empty()) return out;
  // If the request itself fails, the whole call fails. A hash Modrinth does not answer for simply
  // has no update.
  auto latest = ModrinthLatestVersions(hashes, loaders, {place.kind.gameVersion});
  if (!latest) return latest.error();
  // Iterating the map yields updates ordered by the old file's SHA-1, not by file name.
  for (const auto& [sha1, file] : fileOf) {
    auto it = latest->find(sha1);
    if (it == latest->end()) continue;
    const ModrinthVersion& v = it->second;
    // The first file is the version's primary one.
    if (v.Files.empty() || lowerASCII(v.Files.front().SHA1) == sha1) continue;
    const ModrinthFile& f = v.Files.front();
    // The fields follow ModUpdate's declaration order: file, sha1, projectID, version, url,
    // filename, newSha1, size.
    out.push_back({file, sha1, v.ProjectID, v.VersionNumber, f.URL, f.Filename, lowerASCII(f.SHA1), f.Size});
  }
  return out;
}

nlohmann::ordered_json toJSON(const std::vector<ModUpdate>& updates) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const ModUpdate& u : updates) {
    // "sha1" here carries the newer file's hash; the old file's hash is not exported.
    out.push_back({{"file", u.file},
                   {"version", u.version},
                   {"filename", u.filename},
                   {"url", u.url},
                   {"sha1", u.newSha1},
                   {"size", u.size},
                   {"projectID", u.projectID}});
  }
  return out;
}

Status applyModUpdate(const ContentPlace& place, const ModUpdate& u,
                      const std::function<void(int64_t done, int64_t total)>& progress) {
  // Hash, address and file name are all checked before any download, so a refused record touches
  // nothing.
  if (!isSha1Hex(u.newSha1)) return Error("新文件没有 SHA-1，无法校验: " + u.filename);
  if (!webAddress(u.url)) return Error("不支持的下载地址: " + u.url);
  Result<std::string> name = resourceFileName(u.url, u.filename);
  if (!name) return name.error();
  std::string dir = joinPath(place.gameDir, "mods");
  std::string old = joinPath(dir, baseName(u.file));
  // u.file must be a bare name: "../x.jar" differs from its baseName and is refused, so the old
  // file is always directly in mods/.
  if (baseName(u.file) != u.file || !isRegularFile(old)) return Error("找不到模组文件: " + u.file);
  bool disabled = endsWith(u.file, kDisabledSuffix);
  // The new file keeps the old one's disabled suffix, so an update does not switch a mod on.
  std::string dest = joinPath(dir, *name + (disabled ? kDisabledSuffix : ""));

  Downloader d = NewDownloader();
  d.OnProgress = [progress](int64_t done, int64_t total, const std::string&) {
    // The downloader's name argument is dropped, and a null progress callback is simply not
    // called.
    if (progress) progress(done, total);
  };
  // The download lands under its own name only once its SHA-1 matched.
  if (Status st = d.Download(u.url, dest, lowerASCII(u.newSha1)); !st) return st;
  // When the new name equals the old one, the download already replaced the file in place, and
  // removing it would delete the new file.
  if (dest != old) {
    std::error_code ec;
    std::filesystem::remove(toPath(old), ec);
    // A failed removal leaves both the new and the old file in mods/ while still reporting an
    // error.
    if (ec) return Error("删除旧文件 " + u.file + " 失败: " + ec.message());
  }
  return Status();
}

}  // namespace jev
