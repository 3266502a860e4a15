/*
 * Reads a mod jar's display metadata (name, version, loader, description and icon) from whichever
 * loader descriptor it carries. readModMetadata opens the archive once and tries each reader in
 * turn, keeping the first that succeeds. mods.toml goes through a small hand-written TOML subset
 * reader that keeps only the string values of the top level and of the first [[mods]] table. Icons
 * are embedded as base64 data URLs.
 */
#include "core/mod_metadata.h"

#include <zip.h>

#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/base64.h"
#include "base/text.h"

namespace jev {
namespace {

using json = nlohmann::json;

// Metadata documents and icons larger than this are not read.
constexpr zip_uint64_t kMaxEntryBytes = 512 * 1024;

// An open archive, closed on scope exit.
class Jar {
 public:
  explicit Jar(const std::string& path) {
    int err = 0;
    // On failure za_ stays null; ok() reports it, and readModMetadata then returns empty metadata.
    za_ = zip_open(path.c_str(), ZIP_RDONLY, &err);
  }
  ~Jar() {
    // zip_discard closes the read-only archive without writing anything back.
    if (za_) zip_discard(za_);
  }
  Jar(const Jar&) = delete;
  Jar& operator=(const Jar&) = delete;
  bool ok() const { return za_ != nullptr; }

  // The entry's bytes; nothing when it is absent, too large or unreadable.
  std::optional<std::string> read(const std::string& name) const {
    zip_stat_t st;
    zip_stat_init(&st);
    // The declared size is checked before anything is allocated, so no entry costs more than
    // kMaxEntryBytes of memory.
    if (zip_stat(za_, name.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || st.size > kMaxEntryBytes)
      return std::nullopt;
    zip_file_t* zf = zip_fopen_index(za_, st.index, 0);
    if (!zf) return std::nullopt;
    std::string out(static_cast<size_t>(st.size), '\0');
    zip_int64_t n = out.empty() ? 0 : zip_fread(zf, out.data(), out.size());
    zip_fclose(zf);
    // A short or failed read gives nothing rather than truncated bytes.
    if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) return std::nullopt;
    return out;
  }

 private:
  zip_t* za_ = nullptr;
};

std::string text(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : "";
}

// The icon entry as a data URL, "" when it is not a readable image.
std::string iconURL(const Jar& jar, std::string path) {
  while (startsWith(path, "/")) path.erase(0, 1);
  // Leading slashes are stripped because entry names are relative; an empty path means no icon.
  if (path.empty()) return "";
  std::string lower = lowerASCII(path);
  const char* mime = endsWith(lower, ".png")                               ? "image/png"
                     : endsWith(lower, ".jpg") || endsWith(lower, ".jpeg") ? "image/jpeg"
                     : endsWith(lower, ".gif")                             ? "image/gif"
                                                                           : nullptr;
  // Only PNG, JPEG and GIF are taken, judged by the extension in any letter case.
  if (!mime) return "";
  auto bytes = jar.read(path);
  if (!bytes || bytes->empty()) return "";
  return std::string("data:") + mime + ";base64," + base64Encode(*bytes);
}

// fabric.mod.json's icon: a path, or sizes mapped to paths (the largest wins).
std::string fabricIconPath(const json& icon) {
  if (icon.is_string()) return icon.get<std::string>();
  if (!icon.is_object()) return "";
  std::string best;
  long bestSize = -1;
  for (const auto& [size, path] : icon.items()) {
    // Keys are parsed as base-10 numbers, and a non-numeric key counts as 0. Example: {"16":
    // "a.png", "128": "b.png"} gives b.png.
    long n = std::strtol(size.c_str(), nullptr, 10);
    if (path.is_string() && n > bestSize) {
      bestSize = n;
      best = path.get<std::string>();
    }
  }
  return best;
}

std::optional<json> parseJSON(const std::string& body) {
  // Parsing runs without exceptions: malformed JSON gives a discarded value, which becomes nothing
  // here.
  json j = json::parse(body, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

std::optional<ModMetadata> fromFabric(const Jar& jar) {
  auto body = jar.read("fabric.mod.json");
  auto j = body ? parseJSON(*body) : std::nullopt;
  if (!j || !j->is_object()) return std::nullopt;
  ModMetadata m{text(*j, "name"), text(*j, "version"), "Fabric", text(*j, "description"), ""};
  // A mod without a name falls back to its id.
  if (m.name.empty()) m.name = text(*j, "id");
  if (auto it = j->find("icon"); it != j->end()) m.icon = iconURL(jar, fabricIconPath(*it));
  return m;
}

std::optional<ModMetadata> fromQuilt(const Jar& jar) {
  auto body = jar.read("quilt.mod.json");
  auto j = body ? parseJSON(*body) : std::nullopt;
  // Quilt keeps its fields under quilt_loader, with name, description and icon in an optional
  // metadata object.
  if (!j || !j->is_object() || !j->contains("quilt_loader") || !(*j)["quilt_loader"].is_object()) return std::nullopt;
  const json& ql = (*j)["quilt_loader"];
  json meta = ql.contains("metadata") && ql["metadata"].is_object() ? ql["metadata"] : json::object();
  ModMetadata m{text(meta, "name"), text(ql, "version"), "Quilt", text(meta, "description"), ""};
  if (m.name.empty()) m.name = text(ql, "id");
  if (auto it = meta.find("icon"); it != meta.end()) m.icon = iconURL(jar, fabricIconPath(*it));
  return m;
}

// The keys of a mods.toml that matter here: the top level's and the first
// [[mods]] table's, string values only. Lines of other tables, arrays and
// inline tables are skipped; a broken line ends the reading.
struct TomlMod {
  std::map<std::string, std::string> top, mod;
};

// One string value starting at s[i] (after "="); its end is stored in i. Only
// the forms mods.toml files use: "basic" with escapes, 'literal', and the
// multi-line """ and ''' forms.
std::optional<std::string> tomlString(const std::string& s, size_t& i) {
  auto at = [&](const char* q) { return s.compare(i, 3, q) == 0; };
  if (at("\"\"\"") || at("'''")) {
    std::string quote = s.substr(i, 3);
    size_t start = i + 3;
    // A newline right after the opening quotes is not part of the value.
    if (start < s.size() && s[start] == '\n') ++start;
    size_t end = s.find(quote, start);
    if (end == std::string::npos) return std::nullopt;
    while (end + 3 < s.size() && s[end + 3] == quote[0]) ++end;  // quotes just before the closing ones
    // Example: """a followed by four closing quotes yields a followed by one quote.
    i = end + 3;
    std::string v = s.substr(start, end - start);
    // Of the escapes, a multi-line basic string translates only \n and \" here; the ''' form is
    // returned as written.
    return quote[0] == '"' ? replaceAll(replaceAll(v, "\\n", "\n"), "\\\"", "\"") : v;
  }
  if (s[i] == '\'') {
    size_t end = s.find('\'', i + 1);
    // A literal string must close on its own line.
    if (end == std::string::npos || s.find('\n', i) < end) return std::nullopt;
    std::string v = s.substr(i + 1, end - i - 1);
    i = end + 1;
    return v;
  }
  if (s[i] != '"') return std::nullopt;
  std::string v;
  for (size_t k = i + 1; k < s.size() && s[k] != '\n'; ++k) {
    if (s[k] == '"') {
      i = k + 1;
      return v;
    }
    if (s[k] == '\\' && k + 1 < s.size()) {
      char c = s[++k];
      v += c == 'n' ? '\n' : c == 't' ? '\t' : c;
    } else {
      v += s[k];
    }
  }
  // Reaching the end of the line or of the text without a closing quote fails.
  return std::nullopt;
}

TomlMod readModsToml(const std::string& s) {
  TomlMod out;
  // Top collects the keys before any table, FirstMod those of the first [[mods]] table, and Other
  // discards everything else.
  enum { Top, FirstMod, Other } where = Top;
  bool sawMods = false;
  size_t i = 0;
  while (i < s.size()) {
    size_t eol = s.find('\n', i);
    if (eol == std::string::npos) eol = s.size();
    std::string line = trimSpace(std::string_view(s).substr(i, eol - i));
    if (line.empty() || line[0] == '#') {
      i = eol + 1;
      continue;
    }
    if (line[0] == '[') {
      // A trailing comment on a header is ignored; any other table, a second [[mods]] included,
      // switches to Other.
      bool mods = trimSpace(line.substr(0, line.find('#'))) == "[[mods]]";
      where = mods && !sawMods ? FirstMod : Other;
      sawMods = sawMods || mods;
      i = eol + 1;
      continue;
    }
    size_t eq = s.find('=', i);
    // A line without "=" counts as broken: reading stops and keeps what it has collected.
    if (eq == std::string::npos || eq > eol) break;
    std::string key = trimSpace(std::string_view(s).substr(i, eq - i));
    if (key.size() > 1 && (key.front() == '"' || key.front() == '\'')) key = key.substr(1, key.size() - 2);
    size_t v = eq + 1;
    while (v < s.size() && (s[v] == ' ' || s[v] == '\t')) ++v;
    if (v < s.size() && (s[v] == '"' || s[v] == '\'')) {
      auto value = tomlString(s, v);
      if (!value) break;
      if (where == Top) out.top[key] = *value;
      if (where == FirstMod) out.mod[key] = *value;
      // The line end is searched for after the value, because a multi-line string can span several
      // lines.
      eol = s.find('\n', v);
      if (eol == std::string::npos) eol = s.size();
    } else if (v < s.size() && (s[v] == '[' || s[v] == '{')) {
      // An array or inline table, possibly over several lines: skip to its closing bracket.
      char open = s[v], close = open == '[' ? ']' : '}';
      int depth = 0;
      size_t k = v;
      for (; k < s.size(); ++k) {
        if (s[k] == '"' || s[k] == '\'') {
          size_t q = k;
          // Strings are skipped whole, so brackets inside them are not counted.
          if (!tomlString(s, q)) break;
          k = q - 1;
        } else if (s[k] == open) {
          ++depth;
        } else if (s[k] == close && --depth == 0) {
          break;
        }
      }
      // An array or table still open at the end of the text ends the reading.
      if (k >= s.size()) break;
      eol = s.find('\n', k);
      if (eol == std::string::npos) eol = s.size();
    }
    // Numbers, booleans and other bare values are neither parsed nor stored; reading moves on to
    // the next line.
    i = eol + 1;
  }
  return out;
}

// "Implementation-Version" of META-INF/MANIFEST.MF, "" without one.
std::string manifestVersion(const Jar& jar) {
  auto mf = jar.read("META-INF/MANIFEST.MF");
  if (!mf) return "";
  for (const std::string& line : nonEmptyLines(*mf)) {
    // 23 is the length of "Implementation-Version:".
    if (startsWith(line, "Implementation-Version:")) return trimSpace(line.substr(23));
  }
  return "";
}

std::optional<ModMetadata> fromModsToml(const Jar& jar, const std::string& entry, const std::string& loader) {
  auto body = jar.read(entry);
  if (!body) return std::nullopt;
  TomlMod t = readModsToml(*body);
  // Without a string key in the first [[mods]] table there is no usable metadata.
  if (t.mod.empty()) return std::nullopt;
  ModMetadata m{t.mod["displayName"], t.mod["version"], loader, trimSpace(t.mod["description"]), ""};
  if (m.name.empty()) m.name = t.mod["modId"];
  if (contains(m.version, "${file.jarVersion}"))
    m.version = replaceAll(m.version, "${file.jarVersion}", manifestVersion(jar));
  // The mod's own logoFile wins over a top-level one.
  std::string logo = t.mod.count("logoFile") ? t.mod["logoFile"] : t.top["logoFile"];
  m.icon = iconURL(jar, logo);
  return m;
}

std::optional<ModMetadata> fromMcmodInfo(const Jar& jar) {
  auto body = jar.read("mcmod.info");
  auto j = body ? parseJSON(*body) : std::nullopt;
  if (!j) return std::nullopt;
  // Two shapes: a bare array of mods, or {"modListVersion": 2, "modList": [...]}.
  const json* list = j->is_array() ? &*j : j->is_object() && j->contains("modList") ? &(*j)["modList"] : nullptr;
  // Only the first listed mod describes the jar.
  if (!list || !list->is_array() || list->empty() || !(*list)[0].is_object()) return std::nullopt;
  const json& mod = (*list)[0];
  ModMetadata m{text(mod, "name"), text(mod, "version"), "Forge", trimSpace(text(mod, "description")), ""};
  if (m.name.empty()) m.name = text(mod, "modid");
  m.icon = iconURL(jar, text(mod, "logoFile"));
  return m;
}

}  // namespace

ModMetadata readModMetadata(const std::string& jarPath) {
  Jar jar(jarPath);
  if (!jar.ok()) return {};
  // Unary + turns each capture-less lambda into a plain function pointer, so the braced list has
  // one element type. The order matters: a jar with both fabric.mod.json and mods.toml reports
  // Fabric.
  for (auto read : {+[](const Jar& j) { return fromFabric(j); }, +[](const Jar& j) { return fromQuilt(j); },
                    +[](const Jar& j) { return fromModsToml(j, "META-INF/neoforge.mods.toml", "NeoForge"); },
                    +[](const Jar& j) { return fromModsToml(j, "META-INF/mods.toml", "Forge"); },
                    +[](const Jar& j) { return fromMcmodInfo(j); }}) {
    if (auto m = read(jar)) return *m;
  }
  return {};
}

bool modFitsLoader(const std::string& modLoader, const std::string& versionLoader) {
  // An unknown loader on either side is not held against the mod.
  if (modLoader.empty() || versionLoader.empty()) return true;
  if (modLoader == versionLoader) return true;
  // These cross-loader pairs fit in one direction only: a Fabric mod fits a Quilt version, but a
  // Quilt mod does not fit a Fabric one.
  if (versionLoader == "NeoForge" && modLoader == "Forge") return true;
  if (versionLoader == "Quilt" && modLoader == "Fabric") return true;
  return false;
}

}  // namespace jev
