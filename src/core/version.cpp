/*
 * Decodes version manifests and version details from JSON into the model types and writes details
 * back out. Each field goes through small readers that treat a missing or null key as absent and
 * throw TypeMismatch with a dotted path on a wrong type; decodeDocument turns that, and the
 * parser's own errors, into an Error. Argument elements and the logging block are kept as
 * canonical JSON text, which the encoders parse again. The fetch functions take bytes from HTTP or
 * a file and hand them to the decoders.
 */
#include "core/version.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/file_name.h"
#include "core/fs.h"
#include "core/http.h"
#include "core/json.h"
#include "base/text.h"

namespace jev {
namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// A value of the wrong type for a known key. Thrown only inside this file and
// caught by the decode functions, which turn it into an Error.
struct TypeMismatch {
  std::string message;
};

// Builds dotted paths for messages: "" and "size" give "size"; "libraries[3]" and "name" give
// "libraries[3].name".
std::string childPath(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : path + "." + std::string(key);
}

// The message names the path (a placeholder for the top level), the expected kind and the JSON
// type actually found.
[[noreturn]] void wrongType(const std::string& path, const char* want, const json& got) {
  throw TypeMismatch{
      strfmt("JSON 字段 %s 类型错误: 应为%s, 实为 %s", path.empty() ? "(顶层)" : path.c_str(), want, got.type_name())};
}

// The value of `key`, or nullptr when it is missing or null (both leave the
// field empty).
const json* member(const json& obj, const char* key) {
  auto it = obj.find(key);
  // Null counts as absent, so a null value leaves the output field at its default.
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

const json* objectMember(const json& obj, const char* key, const std::string& path) {
  const json* v = member(obj, key);
  if (v && !v->is_object()) wrongType(childPath(path, key), "对象", *v);
  return v;
}

const json* arrayMember(const json& obj, const char* key, const std::string& path) {
  const json* v = member(obj, key);
  if (v && !v->is_array()) wrongType(childPath(path, key), "数组", *v);
  return v;
}

void readText(const json& obj, const char* key, const std::string& path, std::string& out) {
  const json* v = member(obj, key);
  if (!v) return;
  if (!v->is_string()) wrongType(childPath(path, key), "字符串", *v);
  out = v->get_ref<const std::string&>();
}

int64_t integerValue(const json& v, const std::string& path, int64_t lo, int64_t hi) {
  // The parser may hold a non-negative integer as unsigned, so both kinds are checked. Signed
  // values must lie in [lo, hi]; unsigned ones only need to be at most hi, which holds because
  // both callers pass a negative lo. For readInt, 3000000000 arrives unsigned, exceeds INT_MAX and
  // is rejected.
  if (v.is_number_integer() && !v.is_number_unsigned()) {
    int64_t n = v.get<int64_t>();
    if (n >= lo && n <= hi) return n;
  } else if (v.is_number_unsigned()) {
    uint64_t n = v.get<uint64_t>();
    if (n <= static_cast<uint64_t>(hi)) return static_cast<int64_t>(n);
  }
  // Integers out of range get the "integer in range" message; floats and every other type get the
  // plain "integer" one, so 3.0 is refused too.
  wrongType(path, v.is_number_integer() ? "范围内的整数" : "整数", v);
}

void readInt64(const json& obj, const char* key, const std::string& path, int64_t& out) {
  if (const json* v = member(obj, key))
    out = integerValue(*v, childPath(path, key), std::numeric_limits<int64_t>::min(),
                       std::numeric_limits<int64_t>::max());
}

void readInt(const json& obj, const char* key, const std::string& path, int& out) {
  if (const json* v = member(obj, key))
    out = static_cast<int>(
        integerValue(*v, childPath(path, key), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

void readTextMap(const json& obj, const char* key, const std::string& path,
                 Nullable<std::map<std::string, std::string>>& out) {
  const json* m = objectMember(obj, key, path);
  if (!m) return;
  // Marked present as soon as the key holds an object, even an empty one, which sets {} apart from
  // a missing key.
  out.present = true;
  std::string mapPath = childPath(path, key);
  for (const auto& [k, v] : m->items()) {
    if (v.is_null()) {
      // A null value keeps its key, with an empty string as value.
      out[k] = "";
      continue;
    }
    if (!v.is_string()) wrongType(childPath(mapPath, k), "字符串", v);
    out[k] = v.get_ref<const std::string&>();
  }
}

// Deeper argument elements are refused: nothing real nests beyond a few
// levels, and the writers recurse.
constexpr int kMaxElementDepth = 64;

// An argument element as the model holds it: object keys in byte order and
// every number as a double, so that it is written back in shortest form.
ojson canonicalElement(const json& v, const std::string& path, int depth = 0) {
  // Depth is checked only for containers: a container at depth 65 fails, a scalar there does not.
  // The message names the element's path, not the nested key.
  if (depth > kMaxElementDepth && (v.is_object() || v.is_array()))
    throw TypeMismatch{strfmt("JSON 字段 %s 嵌套过深", path.c_str())};
  switch (v.type()) {
    case json::value_t::object: {
      ojson o = ojson::object();
      for (const auto& [k, item] : v.items()) o[k] = canonicalElement(item, path, depth + 1);  // keys come sorted
      return o;
    }
    case json::value_t::array: {
      ojson a = ojson::array();
      for (const auto& item : v) a.push_back(canonicalElement(item, path, depth + 1));
      return a;
    }
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      // Every number becomes a double, so 1 and 1.0 give the same element.
      return ojson(v.get<double>());
    case json::value_t::string:
      return ojson(v.get_ref<const std::string&>());
    case json::value_t::boolean:
      return ojson(v.get<bool>());
    default:
      // Null and any remaining type become JSON null.
      return ojson();
  }
}

void readArgumentList(const json& obj, const char* key, const std::string& path,
                      Nullable<std::vector<std::string>>& out) {
  const json* a = arrayMember(obj, key, path);
  if (!a) return;
  out.present = true;
  std::string listPath = childPath(path, key);
  // Each element is stored as compact JSON text, with a path such as "arguments.game[2]" or
  // "libraries[0].rules[1]" for messages.
  for (size_t i = 0; i < a->size(); ++i)
    out.push_back(jsonWrite(canonicalElement((*a)[i], strfmt("%s[%zu]", listPath.c_str(), i)), 0));
}

Artifact decodeArtifact(const json& obj, const std::string& path) {
  Artifact a;
  readText(obj, "path", path, a.Path);
  readText(obj, "url", path, a.URL);
  readText(obj, "sha1", path, a.SHA1);
  readInt64(obj, "size", path, a.Size);
  return a;
}

void readArtifact(const json& obj, const char* key, const std::string& path, Artifact& out) {
  // Replaces out only when the key holds an object; a missing or null key leaves out as it was.
  if (const json* v = objectMember(obj, key, path)) out = decodeArtifact(*v, childPath(path, key));
}

Library decodeLibrary(const json& obj, const std::string& path) {
  Library lib;
  readText(obj, "name", path, lib.Name);
  readText(obj, "url", path, lib.URL);
  readText(obj, "sha1", path, lib.SHA1);
  readInt64(obj, "size", path, lib.Size);
  // The artifact is set only when "downloads.artifact" holds an object; otherwise it stays empty
  // and encodeLibrary writes null for it.
  if (const json* d = objectMember(obj, "downloads", path)) {
    std::string dPath = childPath(path, "downloads");
    if (const json* a = objectMember(*d, "artifact", dPath))
      lib.Downloads.Artifact = decodeArtifact(*a, childPath(dPath, "artifact"));
    if (const json* c = objectMember(*d, "classifiers", dPath)) {
      lib.Downloads.Classifiers.present = true;
      std::string cPath = childPath(dPath, "classifiers");
      for (const auto& [k, v] : c->items()) {
        std::string itemPath = childPath(cPath, k);
        // A null classifier keeps its key, with a default Artifact.
        if (v.is_null()) {
          lib.Downloads.Classifiers[k] = Artifact{};
          continue;
        }
        if (!v.is_object()) wrongType(itemPath, "对象", v);
        lib.Downloads.Classifiers[k] = decodeArtifact(v, itemPath);
      }
    }
  }
  readTextMap(obj, "natives", path, lib.Natives);
  readArgumentList(obj, "rules", path, lib.Rules);
  return lib;
}

VersionDetail decodeDetail(const json& doc) {
  VersionDetail d;
  // Top-level fields pass the path "", so their messages name the key bare.
  readText(doc, "id", "", d.ID);
  readText(doc, "mainClass", "", d.MainClass);
  readText(doc, "assets", "", d.Assets);
  readText(doc, "type", "", d.Type);
  readText(doc, "minecraftArguments", "", d.MinecraftArguments);
  if (const json* args = objectMember(doc, "arguments", "")) {
    readArgumentList(*args, "game", "arguments", d.Arguments.Game);
    readArgumentList(*args, "jvm", "arguments", d.Arguments.JVM);
  }
  if (const json* libs = arrayMember(doc, "libraries", "")) {
    d.Libraries.present = true;
    for (size_t i = 0; i < libs->size(); ++i) {
      const json& item = (*libs)[i];
      std::string itemPath = strfmt("libraries[%zu]", i);
      // A null library keeps its slot as a default Library, so later entries stay at their
      // document indexes.
      if (item.is_null()) {
        d.Libraries.push_back(Library{});
        continue;
      }
      if (!item.is_object()) wrongType(itemPath, "对象", item);
      d.Libraries.push_back(decodeLibrary(item, itemPath));
    }
  }
  if (const json* dl = objectMember(doc, "downloads", "")) {
    readArtifact(*dl, "client", "downloads", d.Downloads.Client);
    readArtifact(*dl, "server", "downloads", d.Downloads.Server);
  }
  if (const json* ai = objectMember(doc, "assetIndex", "")) {
    readText(*ai, "id", "assetIndex", d.AssetIndex.ID);
    readText(*ai, "url", "assetIndex", d.AssetIndex.URL);
    readText(*ai, "sha1", "assetIndex", d.AssetIndex.SHA1);
    readInt64(*ai, "size", "assetIndex", d.AssetIndex.Size);
    readInt64(*ai, "totalSize", "assetIndex", d.AssetIndex.TotalSize);
  }
  if (const json* jv = objectMember(doc, "javaVersion", "")) {
    readText(*jv, "component", "javaVersion", d.JavaVersion.Component);
    readInt(*jv, "majorVersion", "javaVersion", d.JavaVersion.MajorVersion);
  }
  readText(doc, "inheritsFrom", "", d.InheritsFrom);
  if (const json* logging = objectMember(doc, "logging", ""))
    d.Logging = jsonWrite(canonicalElement(*logging, "logging"), 0);
  readText(doc, "releaseTime", "", d.ReleaseTime);
  readText(doc, "time", "", d.Time);
  return d;
}

VersionManifest decodeManifest(const json& doc) {
  VersionManifest m;
  readTextMap(doc, "latest", "", m.Latest);
  if (const json* list = arrayMember(doc, "versions", "")) {
    m.Versions.present = true;
    for (size_t i = 0; i < list->size(); ++i) {
      const json& item = (*list)[i];
      std::string itemPath = strfmt("versions[%zu]", i);
      VersionEntry e;
      // A null entry is still pushed, as an empty VersionEntry.
      if (!item.is_null()) {
        if (!item.is_object()) wrongType(itemPath, "对象", item);
        readText(item, "id", itemPath, e.ID);
        readText(item, "type", itemPath, e.Type);
        readText(item, "url", itemPath, e.URL);
        readText(item, "releaseTime", itemPath, e.ReleaseTime);
        readText(item, "sha1", itemPath, e.SHA1);
      }
      m.Versions.push_back(std::move(e));
    }
  }
  return m;
}

// Parses `text` and decodes the top-level object with `decode`. A null
// document decodes to the empty record.
template <class T, class Decode>
Result<T> decodeDocument(std::string_view text, Decode decode) {
  json doc;
  try {
    // A parse failure becomes an Error carrying the parser's message.
    doc = json::parse(text);
  } catch (const json::exception& e) {
    return Error(e.what());
  }
  // A document that is only null gives a default T without error.
  if (doc.is_null()) return T{};
  try {
    // Any other non-object top level is a type error at the top-level path.
    if (!doc.is_object()) wrongType("", "对象", doc);
    return decode(doc);
  } catch (const TypeMismatch& e) {
    return Error(e.message);
  }
}

ojson encodeArtifact(const Artifact& a) {
  ojson o = ojson::object();
  o["path"] = a.Path;
  o["url"] = a.URL;
  o["sha1"] = a.SHA1;
  o["size"] = a.Size;
  return o;
}

ojson encodeTextMap(const Nullable<std::map<std::string, std::string>>& m) {
  // A null map is written as JSON null, a present but empty one as {}.
  if (m.isNull()) return nullptr;
  ojson o = ojson::object();
  for (const auto& [k, v] : m) o[k] = v;  // std::map iterates in byte order
  return o;
}

// One element held as JSON text, in canonical form; null when it is not JSON.
ojson encodeElement(const std::string& text) {
  // Elements built in code go through the same canonical form as read ones.
  json v = json::parse(text, nullptr, false);
  try {
    // Text that does not parse, or that nests too deep, is written as null.
    return v.is_discarded() ? ojson() : canonicalElement(v, "arguments");
  } catch (const TypeMismatch&) {
    return ojson();
  }
}

ojson encodeArgumentList(const Nullable<std::vector<std::string>>& list) {
  if (list.isNull()) return nullptr;
  ojson a = ojson::array();
  for (const std::string& text : list) a.push_back(encodeElement(text));
  return a;
}

ojson encodeLibrary(const Library& lib) {
  ojson o = ojson::object();
  o["name"] = lib.Name;
  o["url"] = lib.URL;
  // sha1 and size are written only when set, while name and url are always written.
  if (!lib.SHA1.empty()) o["sha1"] = lib.SHA1;
  if (lib.Size > 0) o["size"] = lib.Size;
  ojson downloads = ojson::object();
  downloads["artifact"] = lib.Downloads.Artifact ? encodeArtifact(*lib.Downloads.Artifact) : ojson();
  if (lib.Downloads.Classifiers.isNull()) {
    downloads["classifiers"] = nullptr;
  } else {
    ojson c = ojson::object();
    for (const auto& [k, a] : lib.Downloads.Classifiers) c[k] = encodeArtifact(a);
    downloads["classifiers"] = std::move(c);
  }
  o["downloads"] = std::move(downloads);
  o["natives"] = encodeTextMap(lib.Natives);
  // A null rules list omits the key, whereas a null natives map is written as null.
  if (!lib.Rules.isNull()) o["rules"] = encodeArgumentList(lib.Rules);
  return o;
}

}  // namespace

Result<VersionManifest> decodeVersionManifest(std::string_view text) {
  return decodeDocument<VersionManifest>(text, decodeManifest);
}

Result<VersionDetail> decodeVersionDetail(std::string_view text) {
  return decodeDocument<VersionDetail>(text, decodeDetail);
}

// ordered_json keeps insertion order, so keys come out in the order below, indented by two spaces.
std::string encodeVersionDetail(const VersionDetail& d) {
  ojson o = ojson::object();
  o["id"] = d.ID;
  o["mainClass"] = d.MainClass;
  o["assets"] = d.Assets;
  o["type"] = d.Type;
  o["minecraftArguments"] = d.MinecraftArguments;
  ojson args = ojson::object();
  args["game"] = encodeArgumentList(d.Arguments.Game);
  args["jvm"] = encodeArgumentList(d.Arguments.JVM);
  o["arguments"] = std::move(args);
  if (d.Libraries.isNull()) {
    o["libraries"] = nullptr;
  } else {
    ojson libs = ojson::array();
    for (const Library& lib : d.Libraries) libs.push_back(encodeLibrary(lib));
    o["libraries"] = std::move(libs);
  }
  ojson downloads = ojson::object();
  downloads["client"] = encodeArtifact(d.Downloads.Client);
  downloads["server"] = encodeArtifact(d.Downloads.Server);
  o["downloads"] = std::move(downloads);
  ojson ai = ojson::object();
  ai["id"] = d.AssetIndex.ID;
  ai["url"] = d.AssetIndex.URL;
  ai["sha1"] = d.AssetIndex.SHA1;
  ai["size"] = d.AssetIndex.Size;
  ai["totalSize"] = d.AssetIndex.TotalSize;
  o["assetIndex"] = std::move(ai);
  ojson jv = ojson::object();
  jv["component"] = d.JavaVersion.Component;
  jv["majorVersion"] = d.JavaVersion.MajorVersion;
  o["javaVersion"] = std::move(jv);
  o["inheritsFrom"] = d.InheritsFrom;
  // logging, releaseTime and time are omitted when empty; every other field is written even when
  // empty.
  if (!d.Logging.empty()) o["logging"] = encodeElement(d.Logging);
  if (!d.ReleaseTime.empty()) o["releaseTime"] = d.ReleaseTime;
  if (!d.Time.empty()) o["time"] = d.Time;
  return jsonWrite(o, 2);
}

Result<VersionManifest> FetchManifest() {
  // Unlike FetchVersionDetail, no SHA-1 is passed here.
  Result<std::string> bytes = httpGet("https://piston-meta.mojang.com/mc/game/version_manifest_v2.json");
  if (!bytes) return bytes.error();
  return decodeVersionManifest(*bytes);
}

Result<VersionDetail> FetchVersionDetail(const std::string& url, const std::string& sha1) {
  Result<std::string> bytes = httpGet(url, sha1);
  if (!bytes) return bytes.error();
  return decodeVersionDetail(*bytes);
}

Result<VersionDetail> FetchVersionDetailFromFile(const std::string& path) {
  Result<std::string> bytes = readFile(path);
  if (!bytes) return bytes.error();
  return decodeVersionDetail(*bytes);
}

// Reads client.argument and client.file's id, url, sha1 and size from the stored logging text. A
// missing or non-object level gives nullopt, and any key that is missing or not a string stays
// empty.
std::optional<ClientLogging> clientLogging(const VersionDetail& d) {
  if (d.Logging.empty()) return std::nullopt;
  json logging = json::parse(d.Logging, nullptr, false);
  if (!logging.is_object()) return std::nullopt;
  const json* client = member(logging, "client");
  if (!client || !client->is_object()) return std::nullopt;
  const json* file = member(*client, "file");
  if (!file || !file->is_object()) return std::nullopt;
  auto text = [](const json& obj, const char* key) {
    const json* v = member(obj, key);
    return v && v->is_string() ? v->get<std::string>() : std::string();
  };
  ClientLogging out;
  out.Argument = text(*client, "argument");
  out.FileID = text(*file, "id");
  out.URL = text(*file, "url");
  out.SHA1 = text(*file, "sha1");
  // Any JSON number is accepted for size, not only an integer.
  if (const json* size = member(*file, "size"); size && size->is_number()) out.Size = size->get<int64_t>();
  // Only the argument and the URL are required; an empty id, sha1 or size still gives a result.
  if (out.Argument.empty() || out.URL.empty()) return std::nullopt;
  return out;
}

Status checkFileNameID(std::string_view id) {
  if (Status s = checkFileName(id); !s) return s;
  // Beyond checkFileName, rejects any id containing "..", for example "a..b" as well as "../x".
  if (id.find("..") != std::string_view::npos)
    return Error(strfmt("不可用作文件名的 id: \"%s\"", std::string(id).c_str()));
  return {};
}

}  // namespace jev
