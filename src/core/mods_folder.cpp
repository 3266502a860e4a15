/*
 * Records, for each ".jar" directly in a folder, which loader metadata files it holds and which
 * mod ids they declare. readModsFolder lists the folder and passes each JAR to readJar. readJar
 * opens the archive once, checks for each kMetadataFiles entry in table order, and reads the ones
 * present through readEntry. It then sends the text to the JSON or TOML id reader according to the
 * entry's suffix. loaderTakes later compares a loader name against the kinds collected this way.
 */
#include "core/mods_folder.h"

#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>

#include "base/text.h"
#include "core/fs.h"

namespace jev {
namespace {

// Metadata files are small; anything larger is not read.
constexpr zip_uint64_t kMaxMetadataBytes = 256 * 1024;

struct MetadataFile {
  const char* entry;
  const char* kind;
};
// Table order sets the order of ModJar::kinds; entries ending in ".json" go to the JSON reader and
// the rest go to the TOML reader.
constexpr MetadataFile kMetadataFiles[] = {{"fabric.mod.json", "fabric"},
                                           {"quilt.mod.json", "quilt"},
                                           {"META-INF/mods.toml", "forge"},
                                           {"META-INF/neoforge.mods.toml", "neoforge"}};

std::string readEntry(zip_t* za, const char* name) {
  zip_stat_t st;
  // A missing entry, an unknown size or one larger than kMaxMetadataBytes gives empty text, which
  // then yields no ids.
  if (zip_stat(za, name, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || st.size > kMaxMetadataBytes) return "";
  zip_file_t* zf = zip_fopen(za, name, 0);
  if (!zf) return "";
  std::string text(static_cast<size_t>(st.size), '\0');
  zip_int64_t n = zip_fread(zf, text.data(), st.size);
  zip_fclose(zf);
  // A failed read (n is -1) leaves an empty string, and a short read keeps only the n bytes that
  // arrived.
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

void addIdsFromJSON(const std::string& text, const std::string& kind, std::vector<std::string>& ids) {
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) return;
  const nlohmann::json* id = nullptr;
  if (kind == "fabric") {
    if (j.contains("id")) id = &j["id"];
  } else if (j.contains("quilt_loader") && j["quilt_loader"].is_object() && j["quilt_loader"].contains("id")) {
    id = &j["quilt_loader"]["id"];
  }
  if (id && id->is_string()) ids.push_back(id->get<std::string>());
}

void addIdsFromTOML(const std::string& text, std::vector<std::string>& ids) {
  // Matches lines such as modId = "examplemod" (single quotes too, leading spaces allowed); each
  // matching line adds an id, so one file can give several.
  static const std::regex modId(R"re(^\s*modId\s*=\s*["']([^"']+)["'])re");
  for (const std::string& line : split(text, '\n')) {
    std::smatch m;
    if (std::regex_search(line, m, modId)) ids.push_back(m[1].str());
  }
}

ModJar readJar(const std::filesystem::path& path) {
  ModJar jar;
  jar.file = pathText(path.filename());
  std::error_code ec;
  jar.size = static_cast<int64_t>(std::filesystem::file_size(path, ec));
  int err = 0;
  zip_t* za = zip_open(pathText(path).c_str(), ZIP_RDONLY, &err);
  // A file that cannot be opened as a zip keeps its name and size but gets no kinds or ids.
  if (!za) return jar;
  for (const MetadataFile& m : kMetadataFiles) {
    if (zip_name_locate(za, m.entry, 0) < 0) continue;
    jar.kinds.push_back(m.kind);
    std::string text = readEntry(za, m.entry);
    if (endsWith(m.entry, ".json")) {
      addIdsFromJSON(text, m.kind, jar.ids);
    } else {
      addIdsFromTOML(text, jar.ids);
    }
  }
  zip_close(za);
  // An id declared in both fabric.mod.json and quilt.mod.json is kept only once after the sort and
  // unique.
  std::sort(jar.ids.begin(), jar.ids.end());
  jar.ids.erase(std::unique(jar.ids.begin(), jar.ids.end()), jar.ids.end());
  return jar;
}

}  // namespace

std::vector<ModJar> readModsFolder(const std::string& dir) {
  std::vector<ModJar> jars;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(toPath(dir), ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    // The extension is compared in lower case, so "Mod.JAR" counts.
    if (!it->is_regular_file(ec) || lowerASCII(pathText(it->path().extension())) != ".jar") continue;
    jars.push_back(readJar(it->path()));
  }
  // Sorted by file name so the result does not depend on directory iteration order.
  std::sort(jars.begin(), jars.end(), [](const ModJar& a, const ModJar& b) { return a.file < b.file; });
  return jars;
}

bool loaderTakes(const std::string& loader, const std::vector<std::string>& kinds) {
  if (kinds.empty()) return true;
  auto has = [&](const char* k) { return std::find(kinds.begin(), kinds.end(), k) != kinds.end(); };
  // Quilt also accepts fabric metadata and NeoForge also accepts forge metadata; a loader name not
  // listed here accepts any JAR.
  if (loader == "Fabric") return has("fabric");
  if (loader == "Quilt") return has("quilt") || has("fabric");
  if (loader == "Forge") return has("forge");
  if (loader == "NeoForge") return has("neoforge") || has("forge");
  return true;
}

}  // namespace jev
