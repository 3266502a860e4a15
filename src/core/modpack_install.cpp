/*
 * Installs a modpack as its own game version, or updates a version installed earlier from the same
 * pack. installModpack reads the pack, resolves CurseForge entries and installs the game version
 * and loader through StartGame. It copies that version's JSON under the new id, downloads and
 * verifies the index files, and unpacks the override folders. It then removes files an earlier
 * install placed that the pack no longer has, and rewrites the record. The record file in the
 * version folder ties runs together: its presence marks a version as pack-installed, its name
 * keeps another pack from overwriting it, and its file list drives the cleanup.
 */
#include "core/modpack_install.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

#include "base/text.h"
#include "core/curseforge.h"
#include "core/download.h"
#include "core/fs.h"
#include "core/hash.h"
#include "core/sha512.h"
#include "core/installed.h"
#include "core/isolation.h"
#include "core/json.h"
#include "core/modpack_zip.h"
#include "core/version.h"

namespace jev {
namespace {

using nlohmann::json;

// Human-sized bytes for the progress label.
std::string sizeLabel(int64_t bytes) {
  // 1048576 bytes and up show as MB, anything less as KB: 1536 gives "1.5 KB", 3145728 gives "3.0
  // MB".
  if (bytes >= 1024 * 1024) return strfmt("%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return strfmt("%.1f KB", static_cast<double>(bytes) / 1024.0);
}

struct Record {
  std::string name;
  std::vector<std::string> files;
};

// The record of the pack installed as this version before, if any.
std::optional<Record> readRecord(const std::string& versionDir) {
  // A missing or unreadable record, invalid JSON, or a name that is not a string all count as no
  // record. Non-string entries of "files" are dropped.
  Result<std::string> body = readRegularFile(joinPath(versionDir, kModpackRecord));
  if (!body) return std::nullopt;
  json j = json::parse(*body, nullptr, false);
  if (!j.is_object() || !j.contains("name") || !j["name"].is_string()) return std::nullopt;
  Record r;
  r.name = j["name"].get<std::string>();
  if (j.contains("files") && j["files"].is_array()) {
    for (const json& f : j["files"])
      if (f.is_string()) r.files.push_back(f.get<std::string>());
  }
  return r;
}

Status writeRecord(const std::string& versionDir, const Modpack& pack, const std::vector<std::string>& files) {
  nlohmann::ordered_json j;
  j["name"] = pack.name;
  j["version"] = pack.version;
  j["gameVersion"] = pack.gameVersion;
  j["loader"] = pack.loader;
  j["loaderVersion"] = pack.loaderVersion;
  // This list is what a later update compares against to remove files the pack no longer places.
  j["files"] = files;
  return writeFileAtomic(joinPath(versionDir, kModpackRecord), jsonWrite(j, 2));
}

// The pack's own version JSON: the installed base version's document under
// the new id, so it plays that loader over that game version.
Status writeOwnJSON(const std::string& root, const std::string& baseID, const std::string& id) {
  Result<std::string> body = readRegularFile(versionJSONPath(root, baseID));
  if (!body) return Error::wrap("读取版本 " + baseID + " 失败", body.error());
  nlohmann::ordered_json j = nlohmann::ordered_json::parse(*body, nullptr, false);
  // Parsing with exceptions off turns bad JSON into a discarded value, which fails the object
  // test.
  if (!j.is_object()) return Error("版本 " + baseID + " 的 JSON 无效");
  // Only the id changes; everything else of the base version's document is kept.
  j["id"] = id;
  if (Status s = makeDirs(joinPath(root, "versions", id)); !s) return s;
  return writeFileAtomic(versionJSONPath(root, id), jsonWrite(j, 2));
}

// SHA-512 and declared size of a placed file; a file that fails them is removed.
Status checkPlaced(const ModpackFile& f, const std::string& dest) {
  // A negative size means unknown (resolveCurseForgeFiles sets -1 when CurseForge gives no length)
  // and skips the size check.
  if (f.size >= 0) {
    std::error_code ec;
    const uintmax_t have = std::filesystem::file_size(toPath(dest), ec);
    if (ec || have != static_cast<uintmax_t>(f.size)) {
      // Removing a failed file means a later install downloads it again instead of keeping it.
      std::filesystem::remove(toPath(dest), ec);
      return Error(strfmt("%s 的大小与整合包所写的 %lld 字节不符", f.path.c_str(), static_cast<long long>(f.size)));
    }
  }
  if (!f.sha512.empty()) {
    Result<std::string> sum = fileSha512(dest);
    if (!sum || *sum != f.sha512) {
      std::error_code ec;
      std::filesystem::remove(toPath(dest), ec);
      return Error(f.path + " 的 SHA-512 校验失败");
    }
  }
  return {};
}

// With 7 items and most 5, the first five are joined and the suffix carries the total, 7, not the
// two left out.
std::string joinLines(const std::vector<std::string>& items, size_t most) {
  std::vector<std::string> shown(items.begin(), items.begin() + static_cast<long>(std::min(most, items.size())));
  std::string out = join(shown, "；");
  if (items.size() > most) out += strfmt(" 等 %d 项", static_cast<int>(items.size()));
  return out;
}

}  // namespace

bool isModpackVersion(const std::string& root, const std::string& versionID) {
  // An unusable id is rejected before any path is built from it.
  if (!checkFileNameID(versionID)) return false;
  return readRecord(joinPath(root, "versions", versionID)).has_value();
}

// One batch request covers all file ids, and any id missing from it is fetched alone. Any failure
// fails the whole step. Each entry gets a path under mods/, a size, the first valid SHA-1
// lower-cased, and its https download. A file without one is named in `withheld` with its project
// page, keeps no address, and is never downloaded.
Status resolveCurseForgeFiles(Modpack& pack, std::vector<std::string>& withheld) {
  std::vector<int64_t> ids;
  for (const ModpackFile& f : pack.files) ids.push_back(f.fileID);
  std::map<int64_t, CurseForgeFile> known;
  if (!ids.empty()) {
    Result<std::vector<CurseForgeFile>> batch = GetCurseForgeFilesByID(ids);
    if (!batch) return batch.error();
    for (CurseForgeFile& f : *batch) known[f.ID] = std::move(f);
  }
  for (ModpackFile& f : pack.files) {
    auto it = known.find(f.fileID);
    if (it == known.end()) {
      Result<CurseForgeFile> one = GetCurseForgeFile(f.projectID, f.fileID);
      if (!one)
        return Error::wrap(strfmt("CurseForge 文件 %lld 无法获取", static_cast<long long>(f.fileID)), one.error());
      it = known.emplace(f.fileID, std::move(*one)).first;
    }
    const CurseForgeFile& cf = it->second;
    // The name must be a single path component accepted by checkPackPath; a slash or backslash
    // stops the install.
    if (Status s = checkPackPath(cf.FileName); !s || cf.FileName.find_first_of("/\\") != std::string::npos) {
      return Error("CurseForge 文件名不安全: \"" + cf.FileName + "\"");
    }
    f.path = "mods/" + cf.FileName;
    // A length of 0 or less becomes -1, so checkPlaced skips the size check.
    f.size = cf.FileLength > 0 ? cf.FileLength : -1;
    for (const CurseForgeHash& h : cf.Hashes) {
      // Only values passing isSha1Hex are taken, and the first one wins.
      if (h.Algo == 1 && isSha1Hex(h.Value) && f.sha1.empty()) {
        f.sha1 = h.Value;
        std::transform(f.sha1.begin(), f.sha1.end(), f.sha1.begin(), [](unsigned char c) { return std::tolower(c); });
      }
    }
    f.urls.clear();
    if (cf.DownloadURL.rfind("https://", 0) == 0) {
      f.urls.push_back(cf.DownloadURL);
    } else {
      withheld.push_back(strfmt("%s: https://www.curseforge.com/projects/%lld", cf.FileName.c_str(),
                                static_cast<long long>(f.projectID)));
    }
  }
  return {};
}

Result<ModpackInstalled> installModpack(const ModpackInstallInput& in, StartReport& report) {
  report.status("读取整合包");
  Result<Modpack> read = readModpack(in.packPath);
  if (!read) return Error::wrap("无法安装整合包", read.error());
  Modpack pack = std::move(*read);
  report.log(strfmt(">>> 安装整合包 %s %s（Minecraft %s，%s %s）", pack.name.c_str(), pack.version.c_str(),
                    pack.gameVersion.c_str(), pack.loader.empty() ? "无加载器" : pack.loader.c_str(),
                    pack.loaderVersion.c_str()));

  ModpackInstalled out;
  // Without a name from the player, the id comes from the pack's name.
  out.versionID = in.versionName.empty() ? packVersionID(pack.name) : in.versionName;
  if (Status s = checkFileNameID(out.versionID); !s) return Error::wrap("版本名称不可用", s.error());
  const std::string root = resolveRootDir(in.base.config.GameDir);
  const std::string versionDir = joinPath(root, "versions", out.versionID);
  std::optional<Record> before = readRecord(versionDir);
  // An existing folder without a record is refused. A record from the same pack means an update,
  // and a record from another pack is refused below.
  if (!before && std::filesystem::exists(toPath(versionDir))) {
    return Error("版本 " + out.versionID + " 已存在且不是整合包安装的，请换一个名称");
  }
  if (before && before->name != pack.name) {
    return Error("版本 " + out.versionID + " 是整合包 " + before->name + " 安装的，请换一个名称");
  }
  if (before) report.log("更新已安装的整合包版本 " + out.versionID + "（存档、设置与截图保留）");

  // CurseForge is asked only after the name checks, so nothing is fetched for a name that will be
  // refused.
  if (pack.format == "curseforge") {
    report.status("获取 CurseForge 文件信息");
    if (Status s = resolveCurseForgeFiles(pack, out.withheld); !s) return Error::wrap("无法安装整合包", s.error());
  }

  // The game version and the pack's exact loader build, as the download page installs them.
  std::optional<VersionEntry> game = in.findGame ? in.findGame(pack.gameVersion) : std::nullopt;
  if (!game) return Error("版本列表中没有整合包需要的游戏版本 " + pack.gameVersion + "，请先刷新版本列表");
  StartRequest request = in.base;
  request.config.GameDir = root;
  request.config.Version = pack.gameVersion;
  request.config.Loader = pack.loader;
  request.config.LoaderVersion = pack.loaderVersion;
  request.config.InstallOnly = true;
  request.version = *game;
  request.installed.reset();
  request.autoFabricAPI = false;  // the pack lists the mods it wants
  Result<std::string> base = StartGame(request, report);
  if (!base) return Error::wrap("整合包的游戏版本或加载器安装失败", base.error());
  if (Status s = writeOwnJSON(root, *base, out.versionID); !s) return Error::wrap("写入整合包版本失败", s.error());
  // Recorded at once, so an install that stops half-way is taken up again by the next.
  if (Status s = writeRecord(versionDir, pack, before ? before->files : std::vector<std::string>{}); !s) {
    return Error::wrap("写入整合包记录失败", s.error());
  }
  ResolveVersionPaths(root, out.versionID, IsolationEnabled);

  // The index's files, as the player chose them.
  std::set<std::string> leaveOut(in.leaveOut.begin(), in.leaveOut.end());
  std::vector<const ModpackFile*> wanted;
  std::vector<BatchTask> tasks;
  int64_t totalBytes = 0;
  for (const ModpackFile& f : pack.files) {
    // Files marked "unsupported" are always skipped, and "optional" ones only when the player left
    // them out.
    if (f.client == "unsupported") {
      out.skipped.push_back(f.path + "（不用于客户端）");
      continue;
    }
    if (f.client == "optional" && leaveOut.count(f.path)) {
      out.skipped.push_back(f.path + "（可选文件，未选择）");
      continue;
    }
    if (f.urls.empty()) continue;  // withheld: named at the end
    // A single file without any hash refuses the whole install.
    if (f.sha1.empty() && f.sha512.empty()) return Error("整合包中的文件 " + f.path + " 没有校验值，已拒绝");
    BatchTask t;
    t.URL = f.urls.front();
    // Any further addresses serve as fallbacks for the first.
    t.AltURLs.assign(f.urls.begin() + 1, f.urls.end());
    t.Dest = joinPath(versionDir, f.path);
    t.SHA1 = f.sha1;
    t.Name = f.path;
    t.Size = f.size;
    tasks.push_back(std::move(t));
    wanted.push_back(&f);
    // An unknown size counts as 0 toward the total.
    totalBytes += std::max<int64_t>(f.size, 0);
  }
  report.status("下载整合包文件");
  report.log(strfmt("下载整合包文件 %d 个（%s）...", static_cast<int>(tasks.size()), sizeLabel(totalBytes).c_str()));
  std::map<std::string, int64_t> sizes;
  // The batch callback reports the task's Name, which is f.path, so progress is summed per
  // finished file. A name missing from the map adds 0.
  for (const ModpackFile* f : wanted) sizes[f->path] = std::max<int64_t>(f->size, 0);
  std::mutex mu;
  int64_t doneBytes = 0;
  Downloader dl = NewDownloader();
  // Byte-level progress of each download is ignored.
  dl.OnProgress = [](int64_t, int64_t, const std::string&) {};
  // The callback is guarded by mu because downloads run in parallel. For example, done 3 of 12
  // reports 25%.
  Status fetched = dl.DownloadBatch(tasks, kSmallFileConcurrency, [&](int done, int total, const std::string& name) {
    std::lock_guard lock(mu);
    doneBytes += sizes[name];
    report.progress(
        total > 0 ? done * 100 / total : 100,
        strfmt("整合包文件 %d/%d，%s / %s", done, total, sizeLabel(doneBytes).c_str(), sizeLabel(totalBytes).c_str()));
  });
  if (!fetched) return Error::wrap("整合包文件下载失败", fetched.error());
  std::vector<std::string> placed;
  // The first failed check aborts the install; files already verified stay in place.
  for (const ModpackFile* f : wanted) {
    if (Status s = checkPlaced(*f, joinPath(versionDir, f->path)); !s) {
      return Error::wrap("整合包文件校验失败", s.error());
    }
    // Paths are stored in cleanPath form, the same form used for copied files and the record, so
    // the comparisons below match.
    placed.push_back(cleanPath(f->path));
  }
  out.placed = static_cast<int>(placed.size());

  report.status("复制整合包自带的文件");
  std::vector<std::string> copied;
  // An update leaves the player's own worlds, options and screenshots as they are.
  auto playerKeeps = [&](const std::string& rel) {
    const std::string p = cleanPath(rel);
    return before && isRegularFile(joinPath(versionDir, p)) &&
           (p == "options.txt" || p.rfind("saves/", 0) == 0 || p.rfind("screenshots/", 0) == 0);
  };
  for (const std::string& folder : pack.overrides) {
    if (Status s = unpackPackFolder(in.packPath, folder, versionDir, playerKeeps, copied); !s) {
      return Error::wrap("复制整合包自带的文件失败", s.error());
    }
  }
  // Two override folders may supply the same path; the set counts it once.
  out.overrides = static_cast<int>(std::set<std::string>(copied.begin(), copied.end()).size());

  // Files the pack placed before and places no more go; anything else the
  // player has there (saves, options, screenshots) stays.
  std::set<std::string> now(placed.begin(), placed.end());
  now.insert(copied.begin(), copied.end());
  if (before) {
    for (const std::string& old : before->files) {
      // A record entry checkPackPath refuses is never removed, and only regular files are deleted;
      // folders stay.
      if (now.count(old) || !checkPackPath(old)) continue;
      std::error_code ec;
      if (std::filesystem::is_regular_file(toPath(joinPath(versionDir, old)), ec)) {
        std::filesystem::remove(toPath(joinPath(versionDir, old)), ec);
        report.log("移除新版整合包不再包含的文件: " + old);
      }
    }
  }
  // The final record lists both downloaded and copied files.
  if (Status s = writeRecord(versionDir, pack, std::vector<std::string>(now.begin(), now.end())); !s) {
    return Error::wrap("写入整合包记录失败", s.error());
  }

  std::string done = strfmt("整合包 %s 已安装为版本 %s：下载 %d 个文件，复制 %d 个自带文件", pack.name.c_str(),
                            out.versionID.c_str(), out.placed, out.overrides);
  if (!out.skipped.empty())
    done += strfmt("；跳过 %d 个: %s", static_cast<int>(out.skipped.size()), joinLines(out.skipped, 5).c_str());
  // Withheld files make the call return an error even though everything else is installed, so the
  // player sees the list; out.message is not set then.
  if (!out.withheld.empty()) {
    return Error(done +
                 strfmt("；缺少 %d 个作者不允许第三方下载的文件，请到项目页面手动下载并放入版本的 mods 文件夹: %s",
                        static_cast<int>(out.withheld.size()), joinLines(out.withheld, 10).c_str()));
  }
  out.message = done;
  report.log(done);
  return out;
}

}  // namespace jev
