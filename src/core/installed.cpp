#include "core/installed.h"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <map>
#include <optional>
#include <system_error>

#include "core/fs.h"
#include "core/inherit.h"
#include "core/isolation.h"
#include "core/loader_kind.h"

namespace jev {
namespace {

// More parents than any loader or pack writes: a loop.
constexpr int kMaxInheritance = 8;

// The few keys the listing reads from a version JSON.
struct InstalledJSON {
  std::string ID, Type, ReleaseTime, MainClass, InheritsFrom;
};

// nullopt when the text is not JSON or a known key holds something other
// than a string: such a version is left out of the listing.
std::optional<InstalledJSON> decodeInstalled(const std::string& text) {
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded()) return std::nullopt;
  InstalledJSON out;
  if (doc.is_null()) return out;
  if (!doc.is_object()) return std::nullopt;
  const std::pair<const char*, std::string*> keys[] = {
      {"id", &out.ID},
      {"type", &out.Type},
      {"releaseTime", &out.ReleaseTime},
      {"mainClass", &out.MainClass},
      {"inheritsFrom", &out.InheritsFrom},
  };
  for (const auto& [key, field] : keys) {
    auto it = doc.find(key);
    if (it == doc.end() || it->is_null()) continue;
    if (!it->is_string()) return std::nullopt;
    *field = it->get<std::string>();
  }
  return out;
}

// Lower case for matching ASCII loader names: ASCII letters, plus the two
// non-ASCII letters whose lower case is an ASCII letter (U+0130 -> i,
// U+212A KELVIN SIGN -> k).
std::string lowerForMatch(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 'A' && c <= 'Z') {
      out.push_back(static_cast<char>(c - 'A' + 'a'));
    } else if (s.compare(i, 2, "\xC4\xB0") == 0) {
      out.push_back('i');
      i += 1;
    } else if (s.compare(i, 3, "\xE2\x84\xAA") == 0) {
      out.push_back('k');
      i += 2;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// One listed directory: the keys read, and its loader from content alone.
struct Listed {
  InstalledJSON json;
  LoaderKind kind;
};

// `name`'s loader, following its parents where its own document names none,
// and its game version: the loader's, else its parent's, else its own id.
LoaderKind resolveKind(const std::map<std::string, Listed>& found, const std::string& name) {
  LoaderKind kind = found.at(name).kind;
  std::string at = name;
  for (int depth = 0; depth < kMaxInheritance; ++depth) {
    const InstalledJSON& v = found.at(at).json;
    const std::string& parent = v.InheritsFrom;
    if (parent.empty() || parent == at || !found.count(parent)) {
      if (kind.gameVersion.empty())
        kind.gameVersion = !parent.empty() && parent != at ? parent : (v.ID.empty() ? at : v.ID);
      return kind;
    }
    const LoaderKind& up = found.at(parent).kind;
    if (kind.loader == "Vanilla" && up.loader != "Vanilla") {
      kind.loader = up.loader;
      kind.loaderVersion = up.loaderVersion;
    }
    if (kind.gameVersion.empty()) kind.gameVersion = up.gameVersion;
    at = parent;
  }
  return kind;
}

}  // namespace

std::string detectLoader(const std::string& id, const std::string& mainClass, const std::string& /*inheritsFrom*/) {
  std::string a = lowerForMatch(id), b = lowerForMatch(mainClass);
  auto either = [&](const char* word) {
    return a.find(word) != std::string::npos || b.find(word) != std::string::npos;
  };
  // "neoforge" contains "forge": the longer name goes first.
  if (either("neoforge")) return "NeoForge";
  if (either("fabric")) return "Fabric";
  if (either("quilt")) return "Quilt";
  if (either("forge")) return "Forge";
  return "Vanilla";
}

std::string versionJSONPath(const std::string& root, const std::string& id) {
  return joinPath(root, "versions", id) + "/" + id + ".json";
}

Result<InstalledDetail> installedDetail(const std::string& root, const std::string& id) {
  Result<VersionDetail> own = FetchVersionDetailFromFile(versionJSONPath(root, id));
  if (!own) return own.error();
  // The merged detail keeps the version's own inheritsFrom: it tells that
  // a loader's document is part of it.
  std::string parentID = own->InheritsFrom;
  InstalledDetail out{std::move(*own), id};
  // A chain longer than any loader writes is a loop.
  for (int depth = 0; depth < kMaxInheritance; ++depth) {
    if (parentID.empty() || parentID == out.jarVersion) return out;
    if (Status s = checkFileNameID(parentID); !s) return Error::wrap("父版本 id 不可用", s.error());
    Result<VersionDetail> parent = FetchVersionDetailFromFile(versionJSONPath(root, parentID));
    if (!parent) return Error::wrap("读取父版本 " + parentID + " 失败", parent.error());
    out.detail = MergeInheritedDetail(*parent, out.detail);
    out.jarVersion = parentID;
    parentID = parent->InheritsFrom;
  }
  return Error("版本 " + id + " 的继承链过长");
}

Result<Nullable<std::vector<InstalledVersion>>> ListInstalledVersions(const std::string& gameDir) {
  namespace fs = std::filesystem;
  std::string versionsDir = joinPath(resolveRootDir(gameDir), "versions");

  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(toPath(versionsDir), ec);
  if (ec == std::errc::no_such_file_or_directory) {
    Nullable<std::vector<InstalledVersion>> none;
    none.present = true;
    return none;
  }
  if (ec) return Error("open " + versionsDir + ": " + ec.message());
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // A link is not followed, also when it points at a directory.
    std::error_code typeEc;
    if (it->is_directory(typeEc) && !it->is_symlink(typeEc)) names.push_back(pathText(it->path().filename()));
  }
  if (ec) return Error("readdir " + versionsDir + ": " + ec.message());
  std::sort(names.begin(), names.end());

  std::map<std::string, Listed> found;
  for (const std::string& name : names) {
    Result<std::string> text = readFile(joinPath(versionsDir, name, name + ".json"));
    if (!text) continue;
    std::optional<InstalledJSON> v = decodeInstalled(*text);
    if (!v) continue;
    Listed l{*v, LoaderKind{}};
    if (Result<VersionDetail> full = decodeVersionDetail(*text)) l.kind = classifyVersion(*full);
    found.emplace(name, std::move(l));
  }

  Nullable<std::vector<InstalledVersion>> out;
  for (const std::string& name : names) {
    auto at = found.find(name);
    if (at == found.end()) continue;
    const InstalledJSON& v = at->second.json;
    LoaderKind kind = resolveKind(found, name);
    if (kind.loader == "Vanilla") kind.loader = detectLoader(name, v.MainClass, v.InheritsFrom);
    out.push_back({name, v.Type, v.ReleaseTime, kind.loader, kind.loaderVersion, kind.gameVersion});
  }
  // ISO 8601 texts compare by bytes; newest first puts the undated ("") last.
  std::stable_sort(out.begin(), out.end(),
                   [](const InstalledVersion& x, const InstalledVersion& y) { return x.ReleaseTime > y.ReleaseTime; });
  return out;
}

}  // namespace jev
