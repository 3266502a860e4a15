/*
 * Builds a Modrinth pack from an installed version's folder. exportModpack checks the version id
 * and destination, finds the version among the installed ones, collects the chosen files with
 * chosenFiles, hashes each by SHA-1 and asks Modrinth in one batch which hashes it knows. Files
 * Modrinth serves over https become entries of modrinth.index.json; the rest are copied under
 * overrides/ by writePack. The archive is written to dest plus ".tmp" and renamed over dest only
 * when complete, so a failed export leaves an earlier file at dest untouched.
 */
#include "core/modpack_export.h"

#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/text.h"
#include "core/hash.h"
#include "core/fs.h"
#include "core/installed.h"
#include "core/json.h"
#include "core/modpack_read.h"
#include "core/modrinth.h"

namespace jev {
namespace {

namespace fs = std::filesystem;

// The regular files under the chosen paths, relative to `base`, each once;
// links are not followed.
Result<std::vector<std::string>> chosenFiles(const std::string& base, const std::vector<std::string>& include) {
  std::vector<std::string> out;
  for (const std::string& rel : include) {
    // One bad path fails the whole export rather than being skipped.
    if (Status s = checkPackPath(rel); !s) return Error::wrap("不能导出 \"" + rel + "\"", s.error());
    const fs::path top = toPath(joinPath(base, rel));
    std::error_code ec;
    // symlink_status looks at the link itself, so a top-level link or a missing path is skipped
    // silently.
    const fs::file_status st = fs::symlink_status(top, ec);
    if (ec || fs::is_symlink(st)) continue;
    if (fs::is_regular_file(st)) {
      out.push_back(cleanPath(rel));
      continue;
    }
    if (!fs::is_directory(st)) continue;
    // An error while walking ends the walk of that folder only, and the files found so far are
    // kept.
    for (auto it = fs::recursive_directory_iterator(top, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->is_symlink()) {
        // This stops the iterator from descending into a linked folder; a linked file is skipped
        // by the continue.
        it.disable_recursion_pending();
        continue;
      }
      // (with "/" between its names on Windows too)
      if (it->is_regular_file())
        out.push_back(cleanPath(pathText(fs::relative(it->path(), toPath(base)).generic_u8string())));
    }
  }
  // Overlapping choices such as "mods" and "mods/a.jar" both yield "mods/a.jar". Sorting and
  // unique keep it once and give the index and the archive a fixed order.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// nullptr for an empty or unknown loader, so the dependencies then hold only "minecraft".
const char* dependencyKey(const std::string& loader) {
  if (loader == "Fabric") return "fabric-loader";
  if (loader == "Quilt") return "quilt-loader";
  if (loader == "Forge") return "forge";
  if (loader == "NeoForge") return "neoforge";
  return nullptr;
}

// The ZIP at `tmp`: the index, then each override file from the version folder.
Status writePack(const std::string& tmp, const std::string& index, const std::string& base,
                 const std::vector<std::string>& overrides) {
  int err = 0;
  // ZIP_TRUNCATE empties a ".tmp" left behind by an earlier failed run.
  zip_t* z = zip_open(tmp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) return Error("无法创建整合包文件 " + tmp);
  auto fail = [&](const std::string& what) {
    zip_discard(z);
    return Error(what);
  };
  // With freep 0 the buffer is not owned by libzip, so `index` must outlive zip_close. The
  // temporary built by exportModpack lives until writePack returns, which covers it. A source is
  // freed here only when the add failed; once added, the archive owns it.
  zip_source_t* src = zip_source_buffer(z, index.data(), index.size(), 0);
  if (!src || zip_file_add(z, "modrinth.index.json", src, ZIP_FL_ENC_UTF_8) < 0) {
    if (src) zip_source_free(src);
    return fail("写入 modrinth.index.json 失败");
  }
  for (const std::string& rel : overrides) {
    // A length of -1 takes the file to its end.
    zip_source_t* file = zip_source_file(z, joinPath(base, rel).c_str(), 0, -1);
    if (!file || zip_file_add(z, ("overrides/" + rel).c_str(), file, ZIP_FL_ENC_UTF_8) < 0) {
      if (file) zip_source_free(file);
      return fail("加入 " + rel + " 失败");
    }
  }
  // z is still valid after a failed zip_close, so its error text is read before fail discards it.
  if (zip_close(z) != 0) return fail(std::string("写入整合包失败: ") + zip_strerror(z));
  return {};
}

}  // namespace

Result<ModpackExported> exportModpack(const ModpackExportInput& in, StartReport& report) {
  // The id is checked as a file name before it is joined into a path.
  if (Status s = checkFileNameID(in.versionID); !s) return s.error();
  if (!isAbsolutePath(in.dest)) return Error("导出位置应为完整路径: " + in.dest);
  Result<Nullable<std::vector<InstalledVersion>>> list = ListInstalledVersions(in.root);
  if (!list) return Error::wrap("无法读取已安装的版本", list.error());
  const InstalledVersion* version = nullptr;
  for (const InstalledVersion& v : *list)
    if (v.ID == in.versionID) version = &v;
  // `version` points into *list, which lives to the end of the function.
  if (!version) return Error("找不到已安装的版本 " + in.versionID);

  const std::string base = joinPath(in.root, "versions", in.versionID);
  report.status("整理要导出的文件");
  Result<std::vector<std::string>> files = chosenFiles(base, in.include);
  if (!files) return files.error();
  std::map<std::string, std::string> sha1s;  // path -> SHA-1
  std::vector<std::string> hashes;
  for (const std::string& rel : *files) {
    Result<std::string> sum = sha1OfPath(joinPath(base, rel));
    // Unlike a failed lookup, a file that cannot be read fails the export.
    if (!sum) return Error::wrap("读取 " + rel + " 失败", sum.error());
    sha1s[rel] = *sum;
    hashes.push_back(*sum);
  }
  std::map<std::string, ModrinthVersion> known;
  if (!hashes.empty()) {
    report.status("向 Modrinth 查询文件");
    Result<std::map<std::string, ModrinthVersion>> found = LookupModrinthHashes(hashes);
    // Without the lookup every file still travels in the pack.
    if (found) {
      known = std::move(*found);
    } else {
      report.log("Modrinth 查询失败，所有文件放入 overrides: " + found.error().message());
    }
  }

  nlohmann::ordered_json index;
  index["formatVersion"] = 1;
  index["game"] = "minecraft";
  // The pack's own version is fixed at "1.0.0"; its name is the version id.
  index["versionId"] = "1.0.0";
  index["name"] = in.versionID;
  index["files"] = nlohmann::ordered_json::array();
  ModpackExported out;
  std::vector<std::string> overrides;
  for (const std::string& rel : *files) {
    const ModrinthFile* match = nullptr;
    // A file is listed only when Modrinth returns a file with exactly the same SHA-1 text and an
    // https address; anything else goes to overrides. When several files match, the last one wins.
    if (auto it = known.find(sha1s[rel]); it != known.end()) {
      for (const ModrinthFile& f : it->second.Files)
        if (f.SHA1 == sha1s[rel] && f.URL.rfind("https://", 0) == 0) match = &f;
    }
    if (!match) {
      overrides.push_back(rel);
      continue;
    }
    nlohmann::ordered_json hashesJSON = {{"sha1", match->SHA1}};
    if (!match->SHA512.empty()) hashesJSON["sha512"] = match->SHA512;
    index["files"].push_back({{"path", rel},
                              {"hashes", hashesJSON},
                              {"env", {{"client", "required"}, {"server", "required"}}},
                              {"downloads", {match->URL}},
                              {"fileSize", match->Size}});
    ++out.listed;
  }
  out.overrides = static_cast<int>(overrides.size());
  // Example: Fabric 0.15.0 over 1.20.1 gives {"minecraft":"1.20.1","fabric-loader":"0.15.0"}.
  nlohmann::ordered_json deps = {{"minecraft", version->GameVersion}};
  if (const char* key = dependencyKey(version->Loader)) deps[key] = version->LoaderVersion;
  index["dependencies"] = deps;

  report.status("写入整合包");
  if (Status s = makeDirs(dirName(in.dest)); !s) return Error::wrap("无法创建导出目录", s.error());
  // The temporary file sits beside dest, so the final rename stays within one directory.
  const std::string tmp = in.dest + ".tmp";
  if (Status s = writePack(tmp, jsonWrite(index, 2), base, overrides); !s) {
    std::error_code ec;
    fs::remove(toPath(tmp), ec);
    return s.error();
  }
  std::error_code ec;
  // fs::rename replaces an existing dest.
  fs::rename(toPath(tmp), toPath(in.dest), ec);
  if (ec) return Error("无法写入 " + in.dest + ": " + ec.message());
  report.log(
      strfmt("已导出 %s：%d 个文件来自 Modrinth，%d 个文件放入 overrides", in.dest.c_str(), out.listed, out.overrides));
  return out;
}

}  // namespace jev
