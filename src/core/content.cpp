/*
 * Lists and changes what an installed version holds in its game folder. contentPlace checks the
 * version id and picks the folder and loader, listContent reads mods, resource packs, shader packs
 * and worlds from that folder, and toJSON shapes the listing for output. setModEnabled and
 * deleteContent change single entries by name, and each name they get must pass plainName, so it
 * cannot step out of the kind's folder. Reading a folder never fails; an absent or unreadable
 * folder lists nothing.
 */
#include "core/content.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/text.h"
#include "core/fs.h"
#include "core/installed.h"
#include "core/isolation.h"
#include "core/version.h"

namespace jev {

const std::string kDisabledSuffix = ".disabled";

namespace {

namespace fs = std::filesystem;

// A name of one entry of a folder: never a path, never the folder itself or its parent.
bool plainName(const std::string& name) {
  // Rejects "", ".", "..", any name with a slash or backslash, and names with a NUL byte;
  // "pack.zip" passes, "../x" and "a\b" do not.
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
         name.find('\0') == std::string::npos;
}

struct Entry {
  std::string name;
  bool directory = false;
};

// The entries of `dir` sorted by name; nothing when it is absent.
std::vector<Entry> entries(const std::string& dir) {
  std::vector<Entry> out;
  std::error_code ec;
  // An error opening or stepping through the folder ends the listing with what was read so far; an
  // entry whose type cannot be read counts as a file.
  for (fs::directory_iterator it(toPath(dir), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    out.push_back({pathText(it->path().filename()), it->is_directory(typeEc)});
  }
  // Plain byte order, so "Zeta" sorts before "alpha".
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return out;
}

// Packs: zip files and unpacked folders.
std::vector<std::string> packs(const std::string& dir) {
  std::vector<std::string> out;
  for (const Entry& e : entries(dir)) {
    // Folders count whatever their name; files only with a .zip ending in any case.
    if (e.directory || endsWith(lowerASCII(e.name), ".zip")) out.push_back(e.name);
  }
  return out;
}

bool isModFile(const std::string& name) {
  std::string lower = lowerASCII(name);
  // One ".disabled" ending is ignored, in any case, so "Mod.JAR.disabled" counts as a mod file.
  if (endsWith(lower, kDisabledSuffix)) lower.resize(lower.size() - kDisabledSuffix.size());
  return endsWith(lower, ".jar") || endsWith(lower, ".zip");
}

}  // namespace

bool isInstalledVersionID(const std::string& root, const std::string& id) {
  if (!plainName(id) || !checkFileNameID(id)) return false;
  return isRegularFile(versionJSONPath(root, id));
}

Result<ContentPlace> contentPlace(const std::string& root, const std::string& versionID, bool isolate) {
  if (!isInstalledVersionID(root, versionID)) return Error("未安装的版本: " + versionID);
  Result<InstalledDetail> d = installedDetail(root, versionID);
  if (!d) return Error::wrap("读取版本 " + versionID + " 失败", d.error());
  ContentPlace p;
  p.versionID = versionID;
  p.gameDir = isolate ? joinPath(root, "versions", versionID) : cleanPath(root);
  p.kind = classifyVersion(d->detail);
  // When classifying the version yields no game version, the version its client JAR is of is used.
  if (p.kind.gameVersion.empty()) p.kind.gameVersion = d->jarVersion;
  return p;
}

VersionContent listContent(const ContentPlace& place) {
  VersionContent c;
  std::string mods = joinPath(place.gameDir, "mods");
  for (const Entry& e : entries(mods)) {
    if (e.directory || !isModFile(e.name)) continue;
    ModEntry m;
    m.file = e.name;
    m.enabled = !endsWith(lowerASCII(e.name), kDisabledSuffix);
    m.meta = readModMetadata(joinPath(mods, e.name));
    // Only a mod whose metadata names a loader can be marked as for another one; no loader in the
    // metadata means it fits.
    m.otherLoader = !m.meta.loader.empty() && !modFitsLoader(m.meta.loader, place.kind.loader);
    c.mods.push_back(std::move(m));
  }
  c.resourcepacks = packs(joinPath(place.gameDir, "resourcepacks"));
  c.shaderpacks = packs(joinPath(place.gameDir, "shaderpacks"));
  std::string saves = joinPath(place.gameDir, "saves");
  for (const Entry& e : entries(saves)) {
    if (!e.directory) continue;
    // A world's name and folder are both its folder name; its data packs are listed the same way
    // as the other packs.
    c.worlds.push_back({e.name, e.name, packs(joinPath(saves, e.name, "datapacks"))});
  }
  return c;
}

// ordered_json keeps keys in insertion order, so each mod object and the top level come out in the
// order written here.
nlohmann::ordered_json toJSON(const VersionContent& c) {
  using ojson = nlohmann::ordered_json;
  ojson mods = ojson::array();
  for (const ModEntry& m : c.mods) {
    mods.push_back({{"file", m.file},
                    {"enabled", m.enabled},
                    {"name", m.meta.name},
                    {"version", m.meta.version},
                    {"loader", m.meta.loader},
                    {"description", m.meta.description},
                    {"icon", m.meta.icon},
                    {"otherLoader", m.otherLoader}});
  }
  ojson worlds = ojson::array();
  for (const WorldEntry& w : c.worlds)
    worlds.push_back({{"name", w.name}, {"folder", w.folder}, {"datapacks", w.datapacks}});
  return {{"mods", mods}, {"resourcepacks", c.resourcepacks}, {"shaderpacks", c.shaderpacks}, {"worlds", worlds}};
}

std::string contentFolder(const ContentPlace& place, const std::string& kind) {
  if (kind == "mods" || kind == "resourcepacks" || kind == "shaderpacks") return joinPath(place.gameDir, kind);
  if (kind == "datapacks") return joinPath(place.gameDir, "saves");
  return "";
}

Status setModEnabled(const ContentPlace& place, const std::string& file, bool enabled) {
  if (!plainName(file) || !isModFile(file)) return Error("无效的模组文件名: " + file);
  // Strips the ending so the same pair of paths results whichever form the caller passes: "a.jar"
  // and "a.jar.disabled" both give base "a.jar".
  std::string base = endsWith(file, kDisabledSuffix) ? file.substr(0, file.size() - kDisabledSuffix.size()) : file;
  std::string dir = joinPath(place.gameDir, "mods");
  std::string on = joinPath(dir, base), off = joinPath(dir, base + kDisabledSuffix);
  const std::string& from = enabled ? off : on;
  const std::string& to = enabled ? on : off;
  // Already in the wanted state, for example enabling when only "a.jar" exists, succeeds without
  // touching anything.
  if (isRegularFile(to) && !isRegularFile(from)) return Status();
  if (!isRegularFile(from)) return Error("找不到模组文件: " + file);
  // Both names present would make the rename overwrite one copy of the mod.
  if (fs::exists(fs::symlink_status(toPath(to)))) return Error("已存在同名文件: " + baseName(to));
  std::error_code ec;
  fs::rename(toPath(from), toPath(to), ec);
  if (ec) return Error("重命名 " + file + " 失败: " + ec.message());
  return Status();
}

Status deleteContent(const ContentPlace& place, const std::string& kind, const std::string& file) {
  std::string dir = contentFolder(place, kind);
  if (dir.empty()) return Error("未知的内容类型: " + kind);
  std::vector<std::string> parts = split(file, '/');
  // Datapacks are named "<world>/<pack>", two plain parts; every other kind takes exactly one, so
  // "x/y" is refused for mods.
  size_t want = kind == "datapacks" ? 2 : 1;
  if (parts.size() != want || !std::all_of(parts.begin(), parts.end(), plainName))
    return Error("无效的文件名: " + file);
  // For example "World/pack.zip" becomes saves/World/datapacks/pack.zip.
  std::string path = kind == "datapacks" ? joinPath(dir, parts[0], "datapacks/" + parts[1]) : joinPath(dir, file);
  std::error_code ec;
  // symlink_status lets a link whose target is gone still count as present; remove_all removes a
  // link itself rather than what it points to, and a pack folder with all its contents.
  if (!fs::exists(fs::symlink_status(toPath(path), ec))) return Error("找不到文件: " + file);
  fs::remove_all(toPath(path), ec);
  if (ec) return Error("删除 " + file + " 失败: " + ec.message());
  return Status();
}

}  // namespace jev
