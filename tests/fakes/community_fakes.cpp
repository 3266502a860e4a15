/*
 * Serves a fixed community catalogue for tests. sampleCatalog builds Modrinth-style projects and
 * CurseForge-style mods whose file bytes and SHA-1s are the same on every run. serveCommunity puts
 * a const copy of it in shared ownership, registers search, version, file and translation routes
 * on the kModrinth and kMCIM hosts, and serves each file's bytes at its download address. Each
 * handler builds its JSON reply from the catalogue, answers malformed input with 400, and some
 * routes refuse other methods with 405.
 */
#include "fakes/community_fakes.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "base/text.h"
#include "core/hash.h"
#include "core/sha512.h"
#include "fakes/loader_fakes.h"

namespace jev::test {
namespace {

using json = nlohmann::json;

// kMCIM carries the mirrored Modrinth search, the translation and the CurseForge routes; kModrinth
// carries the direct search, version and version-file routes.
const std::string kMCIM = "mod.mcimirror.top";
const std::string kModrinth = "api.modrinth.com";

bool contains(const std::vector<std::string>& list, const std::string& v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

// A project matches a query when the query is empty or any of its words
// occurs in its title, slug or description.
bool matchesQuery(const std::string& query, const std::string& text) {
  // Lower-cases both texts and splits the query on whitespace. "Sodium Extra" matches any text
  // containing "sodium" or "extra", while a query of only spaces matches everything.
  std::istringstream words(lowerASCII(query));
  std::string w, hay = lowerASCII(text);
  bool any = false;
  while (words >> w) {
    any = true;
    if (hay.find(w) != std::string::npos) return true;
  }
  return !any;
}

FakeResponse jsonAnswer(int status, const json& body) {
  FakeResponse r;
  r.status = status;
  r.body = body.dump();
  return r;
}

FakeResponse badRequest(const std::string& description) {
  return jsonAnswer(400, {{"error", "invalid_input"}, {"description", description}});
}

// An absent parameter gives fallback. Text that std::stoll cannot read gives -1, so the callers'
// range checks refuse it, and a numeric prefix such as "12x" reads as 12.
int64_t intParam(const FakeRequest& r, const std::string& name, int64_t fallback) {
  std::string v = r.param(name);
  if (v.empty()) return fallback;
  try {
    return std::stoll(v);
  } catch (...) {
    return -1;
  }
}

// latest_version is the id of the first entry in versions, so projects must list versions newest
// first; for the sodium project that is "v1072". follows is downloads divided by 1000, so 61234567
// gives 61234.
json modrinthHit(const FakeModrinthProject& p) {
  return {{"project_id", p.id},
          {"project_type", p.type},
          {"slug", p.slug},
          {"author", p.author},
          {"title", p.title},
          {"description", p.description},
          {"categories", p.categories},
          {"display_categories", p.categories},
          {"versions", p.gameVersions},
          {"downloads", p.downloads},
          {"follows", p.downloads / 1000},
          {"icon_url", p.iconURL},
          {"date_created", "2021-01-03T00:53:34.185936Z"},
          {"date_modified", "2024-06-14T20:45:21.567Z"},
          {"latest_version", p.versions.empty() ? "" : p.versions.front().id},
          {"license", "LGPL-3.0-only"},
          {"gallery", json::array()},
          {"color", 8703084}};
}

// Applies the text query and the facet groups, then slices the matches by offset and limit;
// total_hits is the count before slicing. Facets [["project_type:mod"],["versions:1.21.1"]] keep a
// project only if it is a mod that also lists 1.21.1, so sodium and fapi match but extra does not.
FakeResponse modrinthSearch(const CommunityCatalog& c, const FakeRequest& r) {
  // facets: an array of groups (OR inside a group, AND between groups), each "key:value"
  std::vector<std::vector<std::string>> groups;
  if (std::string f = r.param("facets"); !f.empty()) {
    json j = json::parse(f, nullptr, false);
    // A facets value that is not a JSON array of arrays of "key:value" strings fails the whole
    // request with 400.
    if (j.is_discarded() || !j.is_array()) return badRequest("Invalid facets: " + f);
    for (const json& g : j) {
      if (!g.is_array()) return badRequest("Invalid facets: " + f);
      std::vector<std::string> group;
      for (const json& s : g) {
        if (!s.is_string() || s.get<std::string>().find(':') == std::string::npos)
          return badRequest("Invalid facets: " + f);
        group.push_back(s.get<std::string>());
      }
      groups.push_back(group);
    }
  }
  // offset and limit default to 0 and 10; a negative, unreadable or over-100 value fails the
  // request with 400.
  int64_t offset = intParam(r, "offset", 0), limit = intParam(r, "limit", 10);
  if (offset < 0 || limit < 0 || limit > 100) return badRequest("Invalid offset or limit");
  std::vector<const FakeModrinthProject*> found;
  for (const auto& p : c.modrinth) {
    bool ok = matchesQuery(r.param("query"), p.title + " " + p.slug + " " + p.description);
    for (const auto& g : groups) {
      bool any = false;
      for (const std::string& facet : g) {
        // A facet splits at its first colon, so "versions:1.20.1" gives key "versions" and value
        // "1.20.1". Keys other than project_type, versions and categories never count, so a group
        // of only such keys excludes every project.
        std::string key = facet.substr(0, facet.find(':')), value = facet.substr(facet.find(':') + 1);
        if (key == "project_type") any = any || p.type == value;
        if (key == "versions") any = any || contains(p.gameVersions, value);
        if (key == "categories") any = any || contains(p.categories, value);
      }
      ok = ok && any;
    }
    if (ok) found.push_back(&p);
  }
  json hits = json::array();
  // An offset at or past the match count yields no hits, but total_hits is still set. For example,
  // query "sodium" matches sodium and extra, so offset 1 returns one hit with total_hits 2.
  for (size_t i = static_cast<size_t>(offset); i < found.size() && hits.size() < static_cast<size_t>(limit); i++)
    hits.push_back(modrinthHit(*found[i]));
  return jsonAnswer(200, {{"hits", hits}, {"offset", offset}, {"limit", limit}, {"total_hits", found.size()}});
}

// sha512 is computed from the bytes on every call, and a sha1 entry appears only when the file has
// withSha1. Each dependency carries only a project id and type, with version_id and file_name
// null.
json modrinthVersionJSON(const FakeModrinthProject& p, const FakeModrinthVersion& v) {
  json hashes = {{"sha512", sha512Hex(v.file.bytes)}};
  if (v.file.withSha1) hashes["sha1"] = v.file.sha1;
  json dependencies = json::array();
  for (const auto& [project, type] : v.dependencies)
    dependencies.push_back(
        {{"version_id", nullptr}, {"project_id", project}, {"file_name", nullptr}, {"dependency_type", type}});
  return {{"game_versions", v.gameVersions},
          {"loaders", v.loaders},
          {"id", v.id},
          {"project_id", p.id},
          {"author_id", "DzLrfrbK"},
          {"featured", false},
          {"name", v.name},
          {"version_number", v.number},
          {"changelog", "Fixes."},
          {"date_published", "2024-06-14T20:45:21.567Z"},
          {"downloads", 1000},
          {"version_type", v.type},
          {"status", "listed"},
          {"files", json::array({{{"hashes", hashes},
                                  {"url", v.file.url},
                                  {"filename", v.file.filename},
                                  {"primary", true},
                                  {"size", v.file.bytes.size()},
                                  {"file_type", nullptr}}})},
          {"dependencies", dependencies}};
}

// The id may be a project id or a slug (see CommunityCatalog::project); an unknown one answers
// 404, and versions come in catalogue order.
FakeResponse modrinthVersions(const CommunityCatalog& c, const std::string& id) {
  const FakeModrinthProject* p = c.project(id);
  if (!p) return jsonAnswer(404, {{"error", "not_found"}, {"description", "the requested route does not exist"}});
  json list = json::array();
  for (const auto& v : p->versions) list.push_back(modrinthVersionJSON(*p, v));
  return jsonAnswer(200, list);
}

// A filter that is absent or not an array admits every version. An array admits a version sharing
// at least one string with it, ignores non-string entries, and when empty admits none.
bool overlaps(const json& wanted, const std::vector<std::string>& have) {
  if (!wanted.is_array()) return true;  // not given: any
  for (const auto& w : wanted)
    if (w.is_string() && contains(have, w.get<std::string>())) return true;
  return false;
}

// POST /v2/version_files/update: for each known SHA-1, the newest version of its
// project with one of the loaders and game versions asked for.
FakeResponse modrinthLatestVersions(const CommunityCatalog& c, const FakeRequest& r) {
  if (r.method != "POST") return jsonAnswer(405, {{"error", "method_not_allowed"}});
  json req = json::parse(r.body, nullptr, false);
  // The body must be an object with a hashes array and algorithm "sha1"; loaders and game_versions
  // are optional filters.
  if (!req.is_object() || !req["hashes"].is_array() || req.value("algorithm", "") != "sha1")
    return badRequest("Error while validating input: hashes, algorithm");
  json out = json::object();
  // For each hash, every project owning a file with that SHA-1 is checked, and its first version
  // in list order that passes both filters is returned. Since sodium lists versions newest first,
  // any sodium hash with game_versions ["1.20.1"] maps to "v1072", and with ["1.21.1"] to "v1071".
  // A hash with no passing version is left out, and a non-string hash fails the request with 400
  // even after earlier matches.
  for (const auto& h : req["hashes"]) {
    if (!h.is_string()) return badRequest("hashes: strings expected");
    for (const auto& p : c.modrinth) {
      bool owns = false;
      // A file with withSha1 false is never matched by hash.
      for (const auto& v : p.versions) owns = owns || (v.file.withSha1 && v.file.sha1 == h.get<std::string>());
      if (!owns) continue;
      for (const auto& v : p.versions) {
        if (overlaps(req["loaders"], v.loaders) && overlaps(req["game_versions"], v.gameVersions)) {
          out[h.get<std::string>()] = modrinthVersionJSON(p, v);
          break;
        }
      }
    }
  }
  return jsonAnswer(200, out);
}

// The versions of the files with the SHA-1s asked for, by SHA-1; unknown ones left out.
FakeResponse modrinthVersionFiles(const CommunityCatalog& c, const FakeRequest& r) {
  if (r.method != "POST") return jsonAnswer(405, {{"error", "method_not_allowed"}});
  json body = json::parse(r.body, nullptr, false);
  if (!body.is_object() || !body.contains("hashes") || !body["hashes"].is_array() ||
      body.value("algorithm", "") != "sha1")
    return jsonAnswer(400, {{"error", "invalid_input"}, {"description", "hashes and algorithm are required"}});
  // Unknown hashes are simply absent, a repeated hash yields one entry keyed by the file's SHA-1,
  // and non-string entries are skipped rather than refused.
  json found = json::object();
  for (const json& h : body["hashes"])
    for (const auto& p : c.modrinth)
      for (const auto& v : p.versions)
        if (h.is_string() && v.file.withSha1 && v.file.sha1 == h.get<std::string>())
          found[v.file.sha1] = modrinthVersionJSON(p, v);
  return jsonAnswer(200, found);
}

// The hashes list holds the SHA-1 as algo 1 only when the file has one, then an algo-2 entry that
// is always 32 'a' characters and does not depend on the bytes. downloadUrl is null for a file
// whose url is empty.
json curseForgeFile(const FakeCurseForgeMod& m, const FakeCurseForgeFile& f) {
  json hashes = json::array();
  if (f.file.withSha1) hashes.push_back({{"value", f.file.sha1}, {"algo", 1}});
  hashes.push_back({{"value", std::string(32, 'a')}, {"algo", 2}});
  json dependencies = json::array();
  for (const auto& [modId, relation] : f.dependencies)
    dependencies.push_back({{"modId", modId}, {"relationType", relation}});
  return {{"id", f.id},
          {"gameId", 432},
          {"modId", m.id},
          {"isAvailable", true},
          {"displayName", f.displayName},
          {"fileName", f.file.filename},
          {"releaseType", f.releaseType},
          {"fileStatus", 4},
          {"hashes", hashes},
          {"fileDate", "2024-05-30T12:00:00Z"},
          {"fileLength", f.file.bytes.size()},
          {"downloadCount", 5000},
          {"downloadUrl", f.file.url.empty() ? json(nullptr) : json(f.file.url)},
          {"gameVersions", f.gameVersions},
          {"dependencies", dependencies}};
}

// Requires the gameId text "432". It then filters by searchFilter, classId (0 means any),
// gameVersion and modLoaderType, and pages by index and pageSize (at most 50).
FakeResponse curseForgeSearch(const CommunityCatalog& c, const FakeRequest& r) {
  if (r.param("gameId") != "432") return jsonAnswer(400, {{"error", "gameId is required"}});
  int64_t index = intParam(r, "index", 0), pageSize = intParam(r, "pageSize", 50);
  int64_t classId = intParam(r, "classId", 0), loaderType = intParam(r, "modLoaderType", 0);
  if (index < 0 || pageSize < 0 || pageSize > 50) return jsonAnswer(400, {{"error", "invalid paging"}});
  static const std::vector<std::pair<int64_t, std::string>> loaders = {
      {1, "forge"}, {4, "fabric"}, {5, "quilt"}, {6, "neoforge"}};
  std::string loader;
  // modLoaderType is mapped through the table to a loader word; an unmapped value such as 0 or 2
  // leaves loader empty and turns the loader filter off.
  for (const auto& [n, name] : loaders)
    if (n == loaderType) loader = name;
  std::string gameVersion = r.param("gameVersion");
  std::vector<const FakeCurseForgeMod*> found;
  for (const auto& m : c.curseforge) {
    bool ok = matchesQuery(r.param("searchFilter"), m.name + " " + m.slug + " " + m.summary);
    ok = ok && (classId == 0 || m.classId == classId);
    bool version = gameVersion.empty(), load = loader.empty();
    // A mod passes when any of its files lists the game version and any lists the loader word
    // case-insensitively, possibly in different files. A file's gameVersions mix versions with
    // loader names such as "Fabric". With modLoaderType=4 and gameVersion 1.20.1, jei passes
    // through its second file, but bsl and xaero do not.
    for (const auto& f : m.files)
      for (const auto& v : f.gameVersions) {
        version = version || v == gameVersion;
        load = load || lowerASCII(v) == loader;
      }
    if (ok && version && load) found.push_back(&m);
  }
  json data = json::array();
  for (size_t i = static_cast<size_t>(index); i < found.size() && data.size() < static_cast<size_t>(pageSize); i++) {
    const FakeCurseForgeMod& m = *found[i];
    json cats = json::array(), latest = json::array();
    // Category ids are made up as 400 plus the category's position, so the first one gets 400.
    for (size_t k = 0; k < m.categories.size(); k++)
      cats.push_back({{"id", 400 + k}, {"gameId", 432}, {"name", m.categories[k]}});
    // latestFiles carries at most the first two files.
    for (size_t k = 0; k < m.files.size() && k < 2; k++) latest.push_back(curseForgeFile(m, m.files[k]));
    data.push_back({{"id", m.id},
                    {"gameId", 432},
                    {"name", m.name},
                    {"slug", m.slug},
                    {"links", {{"websiteUrl", "https://www.curseforge.com/minecraft/mc-mods/" + m.slug}}},
                    {"summary", m.summary},
                    {"status", 4},
                    {"downloadCount", m.downloads},
                    {"classId", m.classId},
                    {"categories", cats},
                    {"logo", {{"id", m.id}, {"thumbnailUrl", m.logo}, {"url", m.logo}}},
                    {"latestFiles", latest},
                    {"dateCreated", "2016-01-01T00:00:00Z"},
                    {"dateModified", "2024-05-30T12:00:00Z"}});
  }
  // resultCount is the size of this page, and totalCount the number of matches before paging.
  return jsonAnswer(
      200, {{"data", data},
            {"pagination",
             {{"index", index}, {"pageSize", pageSize}, {"resultCount", data.size()}, {"totalCount", found.size()}}}});
}

// Returns every file of the mod in one page, with pagination fixed at index 0 and pageSize 50
// whatever the request asks.
FakeResponse curseForgeFiles(const CommunityCatalog& c, int64_t id) {
  const FakeCurseForgeMod* m = c.mod(id);
  if (!m) return jsonAnswer(404, {{"error", "Mod not found"}});
  json data = json::array();
  for (const auto& f : m->files) data.push_back(curseForgeFile(*m, f));
  return jsonAnswer(
      200,
      {{"data", data},
       {"pagination", {{"index", 0}, {"pageSize", 50}, {"resultCount", data.size()}, {"totalCount", data.size()}}}});
}

// Needs a POST with project_id, either an id or a slug. A project with no translated text, such as
// extra, answers 404 just like an unknown one.
FakeResponse translate(const CommunityCatalog& c, const FakeRequest& r) {
  if (r.method != "POST") return jsonAnswer(405, {{"detail", "Method Not Allowed"}});
  std::string id = r.param("project_id");
  const FakeModrinthProject* p = c.project(id);
  if (!p || p->translated.empty()) return jsonAnswer(404, {{"detail", "Translation not found"}});
  return jsonAnswer(200, {{"project_id", p->id},
                          {"translated", p->translated},
                          {"original", p->description},
                          {"translated_at", "2024-06-15T00:00:00"}});
}

// host and path of an https address
std::pair<std::string, std::string> splitURL(const std::string& url) {
  std::string rest = url.substr(url.find("://") + 3);
  size_t slash = rest.find('/');
  return {rest.substr(0, slash), rest.substr(slash)};
}

// Builds a release-type version whose file address joins the project id, version id and file name
// under the CDN prefix. Its bytes and SHA-1 come from makeFakeFile.
FakeModrinthVersion modrinthVersion(const std::string& projectID, const std::string& id, const std::string& name,
                                    const std::string& number, std::vector<std::string> gameVersions,
                                    std::vector<std::string> loaders, const std::string& filename, size_t size) {
  FakeModrinthVersion v{id, name, number, "release", std::move(gameVersions), std::move(loaders), {}, {}};
  v.file =
      makeFakeFile("https://cdn.modrinth.com/data/" + projectID + "/versions/" + id + "/" + filename, filename, size);
  return v;
}

}  // namespace

// Returns the first project in catalogue order whose id or slug equals id. The pointer points into
// modrinth and stays valid only while that vector is unchanged.
const FakeModrinthProject* CommunityCatalog::project(const std::string& id) const {
  for (const auto& p : modrinth)
    if (p.id == id || p.slug == id) return &p;
  return nullptr;
}

const FakeCurseForgeMod* CommunityCatalog::mod(int64_t id) const {
  for (const auto& m : curseforge)
    if (m.id == id) return &m;
  return nullptr;
}

// The name is hashed into a 32-bit seed, and each byte is the low 8 bits of a shift-and-xor step.
// The same name and size therefore always give the same bytes and SHA-1, and size 0 gives an empty
// string.
std::string fakeFileBytes(const std::string& name, size_t size) {
  std::string out;
  out.reserve(size);
  uint32_t x = 2166136261u;
  for (char c : name) x = (x ^ static_cast<unsigned char>(c)) * 16777619u;
  while (out.size() < size) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    out += static_cast<char>(x & 0xff);
  }
  return out;
}

// A new file always has withSha1 set, with a SHA-1 over its bytes. A caller that replaces the
// bytes must recompute it, as the modpack does below.
FakeFile makeFakeFile(const std::string& url, const std::string& filename, size_t size) {
  FakeFile f{url, filename, fakeFileBytes(filename, size), "", true};
  Sha1 h;
  h.update(f.bytes.data(), f.bytes.size());
  f.sha1 = h.hex();
  return f;
}

// Builds eight Modrinth-style projects and five CurseForge-style mods. The Modrinth projects are
// reached by index later, so their push order matters.
CommunityCatalog sampleCatalog() {
  CommunityCatalog c;
  const std::string icons = "https://cdn.modrinth.com/data/";

  FakeModrinthProject sodium{"AANobbMI",
                             "sodium",
                             "Sodium",
                             "The fastest and most compatible rendering optimization mod for Minecraft.",
                             "mod",
                             "jellysquid3",
                             icons + "AANobbMI/icon.svg",
                             61234567,
                             {"fabric", "optimization"},
                             {"1.20.1", "1.21.1"},
                             {},
                             "最快、兼容性最好的渲染优化模组。"};
  // Pushes 73 versions, 0.5.72 down to 0.5.0, newest first. Odd numbers target 1.21.1 and even
  // ones 1.20.1, so i=71 gives id "v1071" and number "mc1.21.1-0.5.71".
  for (int i = 72; i >= 0; i--) {
    std::string n = "0.5." + std::to_string(i);
    std::string mc = i % 2 ? "1.21.1" : "1.20.1";
    sodium.versions.push_back(modrinthVersion("AANobbMI", "v" + std::to_string(1000 + i), "Sodium " + n,
                                              "mc" + mc + "-" + n, {mc}, {"fabric", "quilt"},
                                              "sodium-fabric-" + n + "+mc" + mc + ".jar", 96 * 1024));
  }
  c.modrinth.push_back(sodium);

  FakeModrinthProject extra{"PtjYWJkn",
                            "sodium-extra",
                            "Sodium Extra",
                            "A Sodium addon that adds features that shouldn't be in Sodium.",
                            "mod",
                            "FlashyReese",
                            icons + "PtjYWJkn/icon.svg",
                            9876543,
                            {"fabric", "optimization"},
                            {"1.20.1"},
                            {},
                            ""};
  extra.versions.push_back(modrinthVersion("PtjYWJkn", "extra1", "Sodium Extra 0.5.1", "mc1.20.1-0.5.1", {"1.20.1"},
                                           {"fabric"}, "sodium-extra-0.5.1+mc1.20.1.jar", 20 * 1024));
  // extra requires sodium by project id, a dependency that resolves within this catalogue.
  extra.versions[0].dependencies = {{"AANobbMI", "required"}};
  c.modrinth.push_back(extra);

  FakeModrinthProject mtr{"XKPAmI6u",
                          "minecraft-transit-railway",
                          "Minecraft Transit Railway",
                          "Build railways and trains in your world, with stations and signals.",
                          "mod",
                          "jonafanho",
                          icons + "XKPAmI6u/icon.svg",
                          3456789,
                          {"fabric", "forge", "transportation"},
                          {"1.20.1"},
                          {},
                          "在世界中建造铁路和列车。"};
  mtr.versions.push_back(modrinthVersion("XKPAmI6u", "mtr4", "MTR 4.0.0 Fabric", "4.0.0", {"1.20.1"}, {"fabric"},
                                         "MTR-fabric-1.20.1-4.0.0.jar", 40 * 1024));
  // mtr's Fabric build requires fapi and optionally sodium, both in this catalogue; its Forge
  // build has no dependencies.
  mtr.versions[0].dependencies = {{"P7dR8mSH", "required"}, {"AANobbMI", "optional"}};
  mtr.versions.push_back(modrinthVersion("XKPAmI6u", "mtr4f", "MTR 4.0.0 Forge", "4.0.0-forge", {"1.20.1"}, {"forge"},
                                         "MTR-forge-1.20.1-4.0.0.jar", 40 * 1024));
  c.modrinth.push_back(mtr);

  FakeModrinthProject fapi{"P7dR8mSH",
                           "fabric-api",
                           "Fabric API",
                           "Lightweight and modular API for Fabric mods.",
                           "mod",
                           "modmuss50",
                           icons + "P7dR8mSH/icon.svg",
                           88000000,
                           {"fabric", "library"},
                           {"1.20.1", "1.21.1"},
                           {},
                           ""};
  fapi.versions.push_back(modrinthVersion("P7dR8mSH", "fapi1", "[1.20.1] Fabric API 0.92.2", "0.92.2+1.20.1",
                                          {"1.20.1"}, {"fabric"}, "fabric-api-0.92.2+1.20.1.jar", 30 * 1024));
  c.modrinth.push_back(fapi);

  FakeModrinthProject shader{"HVnmMxH1",
                             "complementary-reimagined",
                             "Complementary Shaders - Reimagined",
                             "Complementary Reimagined is a shaderpack that aims to keep the vanilla feeling.",
                             "shader",
                             "EminGT",
                             icons + "HVnmMxH1/icon.svg",
                             4500000,
                             {"iris", "optifine"},
                             {"1.20.1", "1.21.1"},
                             {},
                             ""};
  shader.versions.push_back(modrinthVersion("HVnmMxH1", "cr5", "Reimagined r5.2", "r5.2", {"1.20.1", "1.21.1"},
                                            {"iris", "optifine"}, "ComplementaryReimagined_r5.2.zip", 60 * 1024));
  c.modrinth.push_back(shader);

  FakeModrinthProject pack{"dkCA4ck6",
                           "faithful-32x",
                           "Faithful 32x",
                           "Faithful is a resource pack that doubles the "
                           "resolution of the default textures.",
                           "resourcepack",
                           "Faithful Resource Pack",
                           icons + "dkCA4ck6/icon.svg",
                           2100000,
                           {"minecraft"},
                           {"1.20.1"},
                           {},
                           ""};
  pack.versions.push_back(modrinthVersion("dkCA4ck6", "f32", "Faithful 32x 1.20.1", "1.20.1", {"1.20.1"}, {"minecraft"},
                                          "Faithful-32x-1.20.1.zip", 50 * 1024));
  c.modrinth.push_back(pack);

  FakeModrinthProject modpack{"1KVo5zza",
                              "fabulously-optimized",
                              "Fabulously Optimized",
                              "Improved performance and graphics in one simple modpack.",
                              "modpack",
                              "robotkoer",
                              icons + "1KVo5zza/icon.svg",
                              7000000,
                              {"fabric", "optimization"},
                              {"1.20.1"},
                              {},
                              ""};
  modpack.versions.push_back(modrinthVersion("1KVo5zza", "fo5", "Fabulously Optimized 5.4.1", "5.4.1", {"1.20.1"},
                                             {"fabric"}, "Fabulously-Optimized-5.4.1.mrpack", 10 * 1024));
  // A real pack: Fabric for 1.20.1 with Sodium Extra from this catalogue and a file of its own.
  const FakeFile& extraFile = c.modrinth[1].versions[0].file;
  // The index lists extra's file with its actual SHA-1, SHA-512, address and size, so hashes
  // checked against the served bytes agree.
  json index = {{"formatVersion", 1},
                {"game", "minecraft"},
                {"versionId", "5.4.1"},
                {"name", "Fabulously Optimized"},
                {"files",
                 {{{"path", "mods/" + extraFile.filename},
                   {"hashes", {{"sha1", extraFile.sha1}, {"sha512", sha512Hex(extraFile.bytes)}}},
                   {"env", {{"client", "required"}, {"server", "required"}}},
                   {"downloads", {extraFile.url}},
                   {"fileSize", extraFile.bytes.size()}}}},
                {"dependencies", {{"minecraft", "1.20.1"}, {"fabric-loader", "0.15.11"}}}};
  FakeFile& packFile = modpack.versions[0].file;
  // The generated bytes are replaced by a zip of the index and one override file, so the SHA-1 is
  // computed again. The SHA-512 needs no update, since modrinthVersionJSON derives it from the
  // bytes on each request.
  packFile.bytes = zipBytes({{"modrinth.index.json", index.dump(2)}, {"overrides/config/fabulous.txt", "fast"}});
  Sha1 packHash;
  packHash.update(packFile.bytes.data(), packFile.bytes.size());
  packFile.sha1 = packHash.hex();
  c.modrinth.push_back(modpack);

  FakeModrinthProject datapack{"8oi3bsk5",
                               "terralith",
                               "Terralith",
                               "Explore almost 100 new biomes.",
                               "datapack",
                               "Stardust Labs",
                               icons + "8oi3bsk5/icon.svg",
                               5000000,
                               {"datapack", "worldgen"},
                               {"1.20.1"},
                               {},
                               ""};
  datapack.versions.push_back(modrinthVersion("8oi3bsk5", "tl2", "Terralith 2.4.11", "2.4.11", {"1.20.1"}, {"datapack"},
                                              "Terralith_1.20_v2.4.11.zip", 20 * 1024));
  c.modrinth.push_back(datapack);

  // The download address splits the file id by thousands, so id 5101366 gives
  // ".../files/5101/366/<filename>".
  auto cfFile = [](int64_t id, const std::string& display, int release, std::vector<std::string> versions,
                   const std::string& filename, size_t size) {
    FakeCurseForgeFile f{id, display, release, std::move(versions), {}, true, {}};
    f.file = makeFakeFile("https://edge.forgecdn.net/files/" + std::to_string(id / 1000) + "/" +
                              std::to_string(id % 1000) + "/" + filename,
                          filename, size);
    return f;
  };
  FakeCurseForgeMod jei{238222,
                        6,
                        "Just Enough Items (JEI)",
                        "jei",
                        "View Items and Recipes",
                        "https://media.forgecdn.net/avatars/thumbnails/29/69/64/64/635838945588716414.jpeg",
                        385000000,
                        {"API and Library", "Utility & QoL"},
                        {}};
  jei.files.push_back(cfFile(5101366, "jei-1.20.1-forge-15.3.0.4.jar", 1, {"1.20.1", "Forge", "NeoForge", "Client"},
                             "jei-1.20.1-forge-15.3.0.4.jar", 32 * 1024));
  jei.files.push_back(cfFile(5101367, "jei-1.20.1-fabric-15.3.0.4.jar", 2, {"1.20.1", "Fabric", "Server"},
                             "jei-1.20.1-fabric-15.3.0.4.jar", 32 * 1024));
  c.curseforge.push_back(jei);

  FakeCurseForgeMod way{245755,
                        6,
                        "Waystones",
                        "waystones",
                        "Teleport back to activated waystones.",
                        "https://media.forgecdn.net/avatars/thumbnails/120/8/64/64/636584440244591393.png",
                        98000000,
                        {"Map and Information", "Magic"},
                        {}};
  way.files.push_back(cfFile(5200001, "Waystones 14.1.3 (Fabric 1.20.1)", 1, {"1.20.1", "Fabric"},
                             "waystones-fabric-1.20.1-14.1.3.jar", 24 * 1024));
  // way's Fabric file depends on mod 531761 (balm) and 238222 (jei), both in this catalogue, with
  // relation types 3 and 2.
  way.files[0].dependencies = {{531761, 3}, {238222, 2}};
  way.files.push_back(cfFile(5200002, "Waystones 14.1.3 (Forge 1.20.1)", 3, {"1.20.1", "Forge", "1.20"},
                             "waystones-forge-1.20.1-14.1.3.jar", 24 * 1024));
  c.curseforge.push_back(way);

  FakeCurseForgeMod xaero{263420,
                          6,
                          "Xaero's Minimap",
                          "xaeros-minimap",
                          "Displays a minimap of your surroundings.",
                          "",
                          120000000,
                          {"Map and Information"},
                          {}};
  FakeCurseForgeFile hidden = cfFile(5300001, "Xaero's Minimap 24.2.0", 1, {"1.20.1", "Forge"},
                                     "Xaeros_Minimap_24.2.0_Forge_1.20.jar", 16 * 1024);
  hidden.file.url = "";  // the author turned third-party downloads off
  // Without a SHA-1 the file's hashes list holds only the algo-2 entry. With no url it gets a null
  // downloadUrl, and serveCommunity serves no bytes for it.
  hidden.file.withSha1 = false;
  xaero.files.push_back(hidden);
  c.curseforge.push_back(xaero);

  // bsl is the only mod with classId 6552 while the others use 6, so a classId=6 search leaves it
  // out.
  FakeCurseForgeMod bsl{322506,
                        6552,
                        "BSL Shaders",
                        "bsl-shaders",
                        "Bright, colorful and customisable shaders.",
                        "https://media.forgecdn.net/avatars/thumbnails/165/218/64/64/636781040389036633.png",
                        45000000,
                        {"Realistic", "Vanilla"},
                        {}};
  bsl.files.push_back(cfFile(5400001, "BSL v8.2.09", 1, {"1.20.1", "1.21.1"}, "BSL_v8.2.09.zip", 48 * 1024));
  c.curseforge.push_back(bsl);

  FakeCurseForgeMod balm{
      531761, 6, "Balm", "balm", "Abstraction layer for mods across loaders.", "", 60000000, {"API and Library"}, {}};
  balm.files.push_back(cfFile(5500001, "balm-fabric-1.20.1-7.3.4.jar", 1, {"1.20.1", "Fabric"},
                              "balm-fabric-1.20.1-7.3.4.jar", 16 * 1024));
  c.curseforge.push_back(balm);
  return c;
}

// The route handlers share one const copy of the catalogue, so changes made to catalog after this
// call do not reach them.
void serveCommunity(FakeServices& fakes, const CommunityCatalog& catalog) {
  auto c = std::make_shared<const CommunityCatalog>(catalog);
  // One search handler answers both the mirror's /modrinth/v2/search and the direct /v2/search.
  auto search = [c](const FakeRequest& r) { return modrinthSearch(*c, r); };
  fakes.route(kMCIM, "/modrinth/v2/search", search);
  fakes.route(kModrinth, "/v2/search", search);
  fakes.route(kModrinth, "/v2/project/[^/]*/version", [c](const FakeRequest& r) {
    // Cuts "/v2/project/" and the trailing "/version", so "/v2/project/sodium/version" looks up
    // "sodium".
    std::string id = r.path.substr(std::string("/v2/project/").size());
    return modrinthVersions(*c, id.substr(0, id.size() - std::string("/version").size()));
  });
  fakes.route(kModrinth, "/v2/version_files/update",
              [c](const FakeRequest& r) { return modrinthLatestVersions(*c, r); });
  fakes.route(kModrinth, "/v2/version_files", [c](const FakeRequest& r) { return modrinthVersionFiles(*c, r); });
  fakes.route(kMCIM, "/translate/modrinth", [c](const FakeRequest& r) { return translate(*c, r); });
  fakes.route(kMCIM, "/curseforge/v1/mods/search", [c](const FakeRequest& r) { return curseForgeSearch(*c, r); });
  fakes.route(kMCIM, "/curseforge/v1/mods/[0-9]{1,18}/files", [c](const FakeRequest& r) {
    std::string id = r.path.substr(std::string("/curseforge/v1/mods/").size());
    // "/curseforge/v1/mods/238222/files" gives mod id 238222.
    return curseForgeFiles(*c, std::stoll(id.substr(0, id.find('/'))));
  });
  // The batched lookup answers the files it has, in its own order, and leaves the others out.
  fakes.route(kMCIM, "/curseforge/v1/mods/files", [c](const FakeRequest& r) {
    if (r.method != "POST") return jsonAnswer(405, {{"error", "Method Not Allowed"}});
    json body = json::parse(r.body, nullptr, false);
    if (!body.is_object() || !body.contains("fileIds") || !body["fileIds"].is_array())
      return jsonAnswer(400, {{"error", "fileIds is required"}});
    json data = json::array();
    // Entries come in catalogue order, not the order of fileIds. Ids with no file, and files with
    // inBatch false, are left out, while an id listed twice gives its entry twice.
    for (const auto& m : c->curseforge)
      for (const auto& f : m.files)
        for (const json& id : body["fileIds"])
          if (id == f.id && f.inBatch) data.push_back(curseForgeFile(m, f));
    return jsonAnswer(200, {{"data", data}});
  });
  fakes.route(kMCIM, "/curseforge/v1/mods/[0-9]{1,18}/files/[0-9]{1,18}", [c](const FakeRequest& r) {
    std::string rest = r.path.substr(std::string("/curseforge/v1/mods/").size());
    // The mod id is the first number and the file id the last, so
    // "/curseforge/v1/mods/245755/files/5200002" gives mod 245755 and file 5200002. An unknown
    // mod, or a file belonging to another mod, answers 404.
    const FakeCurseForgeMod* m = c->mod(std::stoll(rest.substr(0, rest.find('/'))));
    const int64_t fileID = std::stoll(rest.substr(rest.rfind('/') + 1));
    if (m)
      for (const auto& f : m->files)
        if (f.id == fileID) return jsonAnswer(200, {{"data", curseForgeFile(*m, f)}});
    return jsonAnswer(404, {{"error", "File not found"}});
  });
  // A file with an empty url, such as xaero's, is skipped. Every other file is served at the host
  // and path of its url with the type application/java-archive, zips included.
  auto serveFile = [&](const FakeFile& f) {
    if (f.url.empty()) return;
    auto [host, path] = splitURL(f.url);
    fakes.serve(host, path, f.bytes, "application/java-archive");
  };
  for (const auto& p : catalog.modrinth)
    for (const auto& v : p.versions) serveFile(v.file);
  for (const auto& m : catalog.curseforge)
    for (const auto& f : m.files) serveFile(f.file);
}

}  // namespace jev::test
