/*
 * Turns a pack file into one Modpack record. readModpack lists the ZIP's entries and reads
 * modrinth.index.json, or failing that manifest.json, within kMaxPackIndexBytes. It hands that
 * text to the matching decoder and then has each override folder checked. Both decoders parse into
 * a JSON value without exceptions and read string members through text, so a member of the wrong
 * type becomes an error rather than a throw. The Modrinth decoder also runs checkFiles, while
 * CurseForge files come out with ids only and no path. packVersionID stands apart, turning a pack
 * name into a version folder name.
 */
#include "core/modpack_read.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "core/modpack_zip.h"

namespace jev {
namespace {

using nlohmann::json;

// Hash digits are stored lower-case, as the ModpackFile fields promise, so later comparisons need
// not care how the index wrote them.
std::string lowerHex(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Needs exactly `digits` characters, so "" never passes; callers test for an empty hash before
// calling this.
bool isHex(const std::string& s, size_t digits) {
  return s.size() == digits && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c); });
}

// The string member `key`, "" when missing; another type is an error.
Result<std::string> text(const json& obj, const char* key) {
  // A missing key, a null value or an `obj` that is not an object all read as "", so an optional
  // member needs no separate presence check.
  if (!obj.is_object() || !obj.contains(key) || obj[key].is_null()) return std::string();
  if (!obj[key].is_string()) return Error(strfmt("字段 %s 应为字符串", key));
  return obj[key].get<std::string>();
}

Result<json> parseIndex(const std::string& body, const char* what) {
  // With exceptions off, bad JSON comes back as a discarded value instead of throwing; an array or
  // scalar at the top is refused too.
  json j = json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return Error(strfmt("%s 不是有效的 JSON 对象", what));
  return j;
}

// "forge-47.2.0" and the like: the loader's name and build.
bool splitLoaderID(const std::string& id, std::string& loader, std::string& build) {
  static const std::vector<std::pair<std::string, std::string>> names = {
      {"neoforge-", "NeoForge"}, {"forge-", "Forge"}, {"fabric-", "Fabric"}, {"quilt-", "Quilt"}};
  for (const auto& [prefix, name] : names) {
    // rfind(prefix, 0) == 0 is a prefix test, and the size check refuses a bare "forge-" with no
    // build after it.
    if (id.rfind(prefix, 0) == 0 && id.size() > prefix.size()) {
      loader = name;
      build = id.substr(prefix.size());
      return true;
    }
  }
  return false;
}

// Each file's path checked, then written with "/" only (a pack made on
// Windows may use "\\"; here it would become part of a file name).
Status checkFiles(Modpack& pack) {
  for (ModpackFile& f : pack.files) {
    // The check runs before the separators are rewritten; checkPackPath splits on both "/" and
    // "\\", so the rewritten path is judged exactly as it will be used.
    if (Status s = checkPackPath(f.path); !s) {
      return Error::wrap("整合包中有不安全的文件路径 \"" + f.path + "\"，已拒绝", s.error());
    }
    std::replace(f.path.begin(), f.path.end(), '\\', '/');
  }
  return {};
}

}  // namespace

Status checkPackPath(std::string_view path) {
  if (path.empty()) return Error("路径为空");
  for (char c : path) {
    const auto u = static_cast<unsigned char>(c);
    // Control characters and DEL are refused anywhere in the path.
    if (u < 0x20 || u == 0x7f) return Error("路径含控制字符");
    // A ':' anywhere is refused, which covers drive letters such as "C:" wherever they appear.
    if (c == ':') return Error("路径含盘符或冒号");
  }
  // A leading separator covers both rooted paths and UNC forms such as "\\\\server\\share".
  if (path.front() == '/' || path.front() == '\\') return Error("路径是绝对路径");
  size_t start = 0;
  // Using <= makes the last part, after the final separator, get checked too. A trailing separator
  // therefore yields an empty part and is refused, as is a doubled one: "mods/" and "a//b" both
  // fail.
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return Error("路径含空的、\".\" 或 \"..\" 的部分");
    start = end + 1;
  }
  return {};
}

Result<Modpack> decodeModrinthIndex(const std::string& body) {
  Result<json> doc = parseIndex(body, "modrinth.index.json");
  if (!doc) return doc.error();
  const json& j = *doc;
  // Compares the JSON value against the integer 1, so a string "1" or the value 2 is refused.
  if (!j.contains("formatVersion") || j["formatVersion"] != 1) return Error("不支持的 Modrinth 整合包格式版本");
  // A failed read (a non-string "game") is refused the same way as a different game.
  if (Result<std::string> game = text(j, "game"); !game || *game != "minecraft") {
    return Error("这不是 Minecraft 的整合包");
  }
  Modpack pack;
  pack.format = "mrpack";
  pack.overrides = {"overrides", "client-overrides"};
  Result<std::string> name = text(j, "name"), version = text(j, "versionId");
  if (!name) return name.error();
  if (!version) return version.error();
  pack.name = *name;
  pack.version = *version;
  if (!j.contains("dependencies") || !j["dependencies"].is_object()) return Error("整合包没有 dependencies");
  static const std::vector<std::pair<std::string, std::string>> loaders = {
      {"fabric-loader", "Fabric"}, {"quilt-loader", "Quilt"}, {"forge", "Forge"}, {"neoforge", "NeoForge"}};
  // "minecraft" gives the game version and the four loader keys give the loader; any other
  // dependency key is ignored.
  for (const auto& [key, value] : j["dependencies"].items()) {
    if (!value.is_string()) return Error("dependencies 中的 " + key + " 应为字符串");
    if (key == "minecraft") {
      pack.gameVersion = value.get<std::string>();
      continue;
    }
    for (const auto& [dep, loader] : loaders) {
      if (key != dep) continue;
      // A second recognised loader key refuses the pack rather than picking one of them.
      if (!pack.loader.empty()) return Error("整合包要求多个加载器: " + pack.loader + " 与 " + loader);
      pack.loader = loader;
      pack.loaderVersion = value.get<std::string>();
    }
  }
  if (pack.gameVersion.empty()) return Error("整合包没有指明游戏版本");
  if (j.contains("files") && !j["files"].is_array()) return Error("files 应为数组");
  // A missing "files" member reads as an empty array, giving a pack of overrides only.
  for (const json& f : j.value("files", json::array())) {
    if (!f.is_object()) return Error("files 的元素应为对象");
    ModpackFile file;
    Result<std::string> path = text(f, "path");
    if (!path) return path.error();
    file.path = *path;
    if (f.contains("hashes") && f["hashes"].is_object()) {
      Result<std::string> sha1 = text(f["hashes"], "sha1"), sha512 = text(f["hashes"], "sha512");
      if (!sha1) return sha1.error();
      if (!sha512) return sha512.error();
      // Each hash is optional, but a present one must have the full length in hex.
      if (!sha1->empty() && !isHex(*sha1, 40)) return Error("文件 " + file.path + " 的 sha1 无效");
      if (!sha512->empty() && !isHex(*sha512, 128)) return Error("文件 " + file.path + " 的 sha512 无效");
      file.sha1 = lowerHex(*sha1);
      file.sha512 = lowerHex(*sha512);
    }
    if (f.contains("downloads") && f["downloads"].is_array()) {
      for (const json& u : f["downloads"]) {
        // Only https addresses are fetched: the hashes come from the same document.
        if (u.is_string() && u.get<std::string>().rfind("https://", 0) == 0) file.urls.push_back(u.get<std::string>());
      }
    }
    // A non-integer or missing size leaves the -1 for "unknown".
    if (f.contains("fileSize") && f["fileSize"].is_number_integer()) file.size = f["fileSize"].get<int64_t>();
    if (f.contains("env") && f["env"].is_object()) {
      Result<std::string> client = text(f["env"], "client");
      // A non-string env.client is ignored, and the file keeps its default "required".
      if (client && !client->empty()) file.client = *client;
    }
    pack.files.push_back(std::move(file));
  }
  if (Status s = checkFiles(pack); !s) return s.error();
  return pack;
}

Result<Modpack> decodeCurseForgeManifest(const std::string& body) {
  Result<json> doc = parseIndex(body, "manifest.json");
  if (!doc) return doc.error();
  const json& j = *doc;
  if (Result<std::string> type = text(j, "manifestType"); !type || *type != "minecraftModpack") {
    return Error("这不是 CurseForge 的 Minecraft 整合包");
  }
  Modpack pack;
  pack.format = "curseforge";
  Result<std::string> name = text(j, "name"), version = text(j, "version"), overrides = text(j, "overrides");
  if (!name) return name.error();
  if (!version) return version.error();
  if (!overrides) return overrides.error();
  pack.name = *name;
  pack.version = *version;
  // An empty "overrides" leaves pack.overrides empty, so nothing is copied from the ZIP.
  if (!overrides->empty()) {
    if (Status s = checkPackPath(*overrides); !s) return Error::wrap("整合包的 overrides 名称不安全", s.error());
    pack.overrides = {*overrides};
  }
  if (!j.contains("minecraft") || !j["minecraft"].is_object()) return Error("整合包没有 minecraft 字段");
  const json& mc = j["minecraft"];
  Result<std::string> game = text(mc, "version");
  if (!game || game->empty()) return Error("整合包没有指明游戏版本");
  pack.gameVersion = *game;
  if (mc.contains("modLoaders") && mc["modLoaders"].is_array()) {
    for (const json& l : mc["modLoaders"]) {
      Result<std::string> id = text(l, "id");
      std::string loader, build;
      // Ids splitLoaderID does not recognise are skipped rather than refused.
      if (!id || !splitLoaderID(*id, loader, build)) continue;
      const bool primary = l.is_object() && l.value("primary", false);
      // The first recognised loader is taken, and a later one replaces it only when marked
      // primary; if several are primary, the last wins. For
      // [{"id":"forge-47.2.0"},{"id":"neoforge-20.4.1","primary":true}] the result is NeoForge
      // 20.4.1.
      if (pack.loader.empty() || primary) {
        pack.loader = loader;
        pack.loaderVersion = build;
      }
    }
  }
  if (j.contains("files") && !j["files"].is_array()) return Error("files 应为数组");
  for (const json& f : j.value("files", json::array())) {
    if (!f.is_object() || !f.contains("projectID") || !f.contains("fileID") || !f["projectID"].is_number_integer() ||
        !f["fileID"].is_number_integer()) {
      return Error("files 的元素应有 projectID 与 fileID");
    }
    ModpackFile file;
    // CurseForge files carry only these ids here; their path, URL and hashes are filled in later.
    file.projectID = f["projectID"].get<int64_t>();
    file.fileID = f["fileID"].get<int64_t>();
    // A file the manifest does not require is one the player may leave out.
    if (f.contains("required") && f["required"] == false) file.client = "optional";
    pack.files.push_back(std::move(file));
  }
  return pack;
}

Result<Modpack> readModpack(const std::string& zipPath) {
  Result<std::vector<std::string>> names = packEntries(zipPath);
  if (!names) return names.error();
  // Names are matched exactly, so only top-level entries count as the index.
  auto has = [&](const char* n) { return std::find(names->begin(), names->end(), n) != names->end(); };
  // The error for a ZIP with neither index stands until one of the branches below replaces it.
  Result<Modpack> pack = Error("整合包中既没有 modrinth.index.json 也没有 manifest.json");
  // When both files are present, the Modrinth index wins.
  if (has("modrinth.index.json")) {
    Result<std::string> body = readPackEntry(zipPath, "modrinth.index.json", kMaxPackIndexBytes);
    if (!body) return body.error();
    pack = decodeModrinthIndex(*body);
  } else if (has("manifest.json")) {
    Result<std::string> body = readPackEntry(zipPath, "manifest.json", kMaxPackIndexBytes);
    if (!body) return body.error();
    pack = decodeCurseForgeManifest(*body);
  }
  if (!pack) return pack.error();
  // Only the folders the decoded pack names are checked, and each check opens the ZIP again.
  for (const std::string& folder : pack->overrides) {
    if (Status s = checkPackFolder(zipPath, folder); !s) return s.error();
  }
  return pack;
}

std::string packVersionID(const std::string& name) {
  std::string id;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    // Control characters and the characters Windows forbids in file names become "-": "My Pack:
    // 1.2" gives "My Pack- 1.2".
    id += (u < 0x20 || u == 0x7f || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) ? '-' : c;
  }
  while (id.find("..") != std::string::npos) id.replace(id.find(".."), 2, ".");
  while (!id.empty() && (id.front() == '.' || id.front() == ' ')) id.erase(0, 1);
  while (!id.empty() && (id.back() == '.' || id.back() == ' ')) id.pop_back();
  // Leading and trailing dots and spaces are stripped after the dot runs are collapsed:
  // "..hidden." becomes ".hidden.", then "hidden". A name with nothing left falls back to
  // "modpack".
  return id.empty() ? "modpack" : id;
}

}  // namespace jev
