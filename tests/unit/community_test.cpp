/*
 * Pins the query strings, decoders and converters used to search Modrinth and CurseForge, plus the
 * checks that decide where a downloaded resource lands and under which name. Query builders are
 * compared against exact strings, so key order and percent escaping are part of the contract; keys
 * come out alphabetical in every case shown. Decoding tests feed raw JSON, re-encode the result
 * through toJSON and jsonWrite, and compare the text, which fixes both which members survive and
 * what defaults absent ones take. CurseForge results are then converted into Modrinth-shaped hits
 * and versions, so one shape serves both sources.
 */
#include <gtest/gtest.h>

#include <tuple>

#include <nlohmann/json.hpp>

#include "core/curseforge.h"
#include "core/json.h"
#include "core/modrinth.h"
#include "core/resource.h"
#include "base/text.h"
#include "core/url_query.h"

namespace jev {
namespace {

// Each case gives search text, project type, game version and loader. An empty type, version or
// loader drops its facet group, and when all three are empty the facets key vanishes while limit,
// offset and query remain. Facets are a JSON array of one-element arrays, percent-encoded: type
// mod with version 1.20.1 gives [["project_type:mod"],["versions:1.20.1"]] before escaping. The
// last case puts a quote and brackets into the type, which must be escaped as \" inside the JSON
// string so it cannot open a new facet group.
TEST(CommunityQuery, ModrinthFacetsAndKeyOrder) {
  struct Case {
    std::string query, type, version, loader, want;
  } cases[] = {
      {"", "mod", "1.20.1", "fabric",
       "facets=%5B%5B%22project_type%3Amod%22%5D%2C%5B%22versions%3A1.20.1%22%5D%2C%5B%22categories%3Afabric%22%5D%5D&"
       "limit=20&offset=0&query="},
      {"", "mod", "", "", "facets=%5B%5B%22project_type%3Amod%22%5D%5D&limit=20&offset=0&query="},
      {"railway train", "", "", "", "limit=20&offset=0&query=railway+train"},
      {"a&b=c", "", "1.20.1", "", "facets=%5B%5B%22versions%3A1.20.1%22%5D%5D&limit=20&offset=0&query=a%26b%3Dc"},
      // a quote in a value stays inside its JSON string
      {"", "mod\"],[\"x", "", "",
       "facets=%5B%5B%22project_type%3Amod%5C%22%5D%2C%5B%5C%22x%22%5D%5D&limit=20&offset=0&query="},
  };
  // The fifth argument shows up as offset=0 and the sixth as limit=20 in every expected string;
  // the streamed message names the failing case.
  for (const auto& c : cases)
    EXPECT_EQ(modrinthSearchQuery(c.query, c.type, c.version, c.loader, 0, 20), c.want) << c.query << c.type;
}

// A known loader name becomes modLoaderType (Fabric 4, NeoForge 6), while liteloader adds no key
// at all, just as an empty version drops gameVersion and class 0 drops classId. The search text is
// form-escaped, so a space becomes +, and searchFilter is written even when empty. gameId, index,
// pageSize, sortField and sortOrder appear in every case.
TEST(CommunityQuery, CurseForgeParametersInKeyOrder) {
  struct Case {
    std::string query, version, loader;
    int64_t classID;
    std::string want;
  } cases[] = {
      {"jei", "1.20.1", "Fabric", 6,
       "classId=6&gameId=432&gameVersion=1.20.1&index=0&modLoaderType=4&pageSize=20&searchFilter=jei&sortField=1&"
       "sortOrder=desc"},
      {"", "", "NeoForge", 6945,
       "classId=6945&gameId=432&index=0&modLoaderType=6&pageSize=20&searchFilter=&sortField=1&sortOrder=desc"},
      {"just enough", "", "", 0, "gameId=432&index=0&pageSize=20&searchFilter=just+enough&sortField=1&sortOrder=desc"},
      {"", "", "liteloader", 0, "gameId=432&index=0&pageSize=20&searchFilter=&sortField=1&sortOrder=desc"},
  };
  // The fifth and sixth arguments show up as index=0 and pageSize=20.
  for (const auto& c : cases)
    EXPECT_EQ(curseForgeSearchQuery(c.query, c.version, c.loader, c.classID, 0, 20), c.want) << c.loader;
}

// Loader names match in any letter case (forge, Fabric, QUILT), and an empty or unknown name maps
// to 0, the value the query builder above leaves out. An unknown resource type likewise maps to
// class 0.
TEST(CommunityQuery, CurseForgeMappings) {
  for (auto [loader, n] : std::vector<std::pair<std::string, int>>{
           {"forge", 1}, {"Fabric", 4}, {"QUILT", 5}, {"NeoForge", 6}, {"", 0}, {"rift", 0}})
    EXPECT_EQ(cfLoaderToNum(loader), n) << loader;
  for (auto [type, id] : std::vector<std::pair<std::string, int>>{
           {"mod", 6}, {"modpack", 4471}, {"datapack", 6945}, {"resourcepack", 12}, {"shader", 6552}, {"x", 0}})
    EXPECT_EQ(cfClassID(type), id) << type;
  // Release types 1 to 3 give release, beta and alpha; any other number, such as 9, falls back to
  // release.
  for (auto [t, name] :
       std::vector<std::pair<int64_t, std::string>>{{1, "release"}, {2, "beta"}, {3, "alpha"}, {9, "release"}})
    EXPECT_EQ(cfVersionType(t), name);
}

// queryEscape uses form encoding: a space becomes +, plus and slash are escaped, the UTF-8 bytes
// of é are escaped one byte at a time, and ~ stays literal. pathEscape instead writes a space as
// %20 and still escapes the slash, so ../ cannot act as a path step.
TEST(CommunityQuery, Escapes) {
  EXPECT_EQ(queryEscape("a b+c/é~"), "a+b%2Bc%2F%C3%A9~");
  EXPECT_EQ(pathEscape("../x y"), "..%2Fx%20y");
  // With the flag set, decoding the escaped form gives back the original text exactly.
  EXPECT_EQ(percentDecode(queryEscape("a b+c/é~"), true), "a b+c/é~");
  EXPECT_EQ(percentDecode("a+b%2", true), "a b%2");  // a cut escape stays
  // With the flag false, + stays a plus sign; %20 still decodes, and %zz, not being hex, is kept
  // as it is.
  EXPECT_EQ(percentDecode("/tmp/a+b%20c%zz", false), "/tmp/a+b c%zz");
}

// Decoding keeps only the members the hit type knows: gallery, color and the top-level extra
// vanish, absent strings come back empty, an absent count as 0 and absent versions as null.
TEST(CommunityDecode, ModrinthSearchKeepsKnownMembersAndWritesAbsentOnesEmpty) {
  auto r = decodeModrinthSearch(
      R"({"hits":[{"project_id":"AANobbMI","title":"Sodium","downloads":12,"categories":["fabric"],"gallery":[],"color":5}],"offset":0,"limit":20,"total_hits":1,"extra":true})");
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(
      jsonWrite(toJSON(*r), 0),
      R"({"hits":[{"project_id":"AANobbMI","project_type":"","slug":"","title":"Sodium","description":"","author":"","icon_url":"","downloads":12,"follows":0,"categories":["fabric"],"versions":null,"date_created":"","date_modified":""}],"offset":0,"limit":20,"total_hits":1})");
  // Each bad input fails for its own reason: not JSON, hits as an object, downloads as a string,
  // total_hits as a fraction, and an array where an object is expected. A wrongly typed member
  // fails the whole decode rather than skipping one entry.
  for (const char* bad :
       {"nope", R"({"hits":{}})", R"({"hits":[{"downloads":"many"}]})", R"({"total_hits":1.5})", "[]"})
    EXPECT_FALSE(decodeModrinthSearch(bad).ok()) << bad;
}

// Versions keep their files and dependencies, but on re-encoding a file keeps only its sha1 hash
// and loses primary, and a dependency loses file_name while a null version_id becomes an empty
// string.
TEST(CommunityDecode, ModrinthVersionsKeepFilesHashesAndDependencies) {
  auto r = decodeModrinthVersions(
      R"([{"id":"v1","project_id":"p","name":"N","version_number":"1","version_type":"beta","game_versions":["1.20.1"],"loaders":["fabric"],"downloads":3,
          "files":[{"url":"https://cdn.modrinth.com/a.jar","filename":"a.jar","size":5,"hashes":{"sha1":"ab","sha512":"cd"},"primary":true}],
          "dependencies":[{"project_id":"q","version_id":null,"dependency_type":"required","file_name":null}]}])");
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(
      jsonWrite(toJSON(*r), 0),
      R"([{"id":"v1","project_id":"p","name":"N","version_number":"1","version_type":"beta","game_versions":["1.20.1"],"loaders":["fabric"],"date_published":"","downloads":3,"files":[{"url":"https://cdn.modrinth.com/a.jar","filename":"a.jar","size":5,"hashes":{"sha1":"ab"}}],"dependencies":[{"project_id":"q","version_id":"","dependency_type":"required"}]}])");
  // A single object is refused because the decoder expects an array; a file size given as a string
  // is refused as well.
  EXPECT_FALSE(decodeModrinthVersions(R"({"id":"v1"})").ok());
  EXPECT_FALSE(decodeModrinthVersions(R"([{"files":[{"size":"5"}]}])").ok());
}

// CurseForge projects get cf- plus the numeric id as project_id, keeping them apart from Modrinth
// ids. The second argument of toModrinthHit is copied into project_type as given, the icon is the
// logo's thumbnail rather than its full url, and category names are kept in order.
TEST(CommunityConvert, CurseForgeModBecomesAHit) {
  auto r =
      decodeCurseForgeSearch(R"({"data":[{"id":238222,"name":"JEI","slug":"jei","summary":"S","downloadCount":385000000,
      "dateModified":"2024","logo":{"thumbnailUrl":"https://t/x.png","url":"https://t/big.png"},
      "categories":[{"id":1,"name":"Utility"},{"id":2,"name":"API"}],
      "latestFiles":[{"gameVersions":["1.20.1","Fabric","Client"]},{"gameVersions":["1.20.1","1.19.2","NeoForge"]}]},
      {"id":7,"name":"Bare"}],"pagination":{"index":0,"pageSize":20,"resultCount":2,"totalCount":41}})");
  ASSERT_TRUE(r.ok()) << r.error().message();
  ASSERT_EQ(r->Data.size(), 2u);
  EXPECT_EQ(r->Pagination.TotalCount, 41);
  // Versions are gathered from the gameVersions of every latest file: loader and side names such
  // as Fabric, Client and NeoForge are left out and 1.20.1 appears once, giving 1.20.1 then
  // 1.19.2.
  EXPECT_EQ(
      jsonWrite(toJSON(toModrinthHit(r->Data[0], "unknown")), 0),
      R"({"project_id":"cf-238222","project_type":"unknown","slug":"jei","title":"JEI","description":"S","icon_url":"https://t/x.png","downloads":385000000,"categories":["Utility","API"],"versions":["1.20.1","1.19.2"],"date_modified":"2024"})");
  // A project with only id and name still converts, with empty strings, zero downloads and empty
  // arrays for everything else.
  EXPECT_EQ(
      jsonWrite(toJSON(toModrinthHit(r->Data[1], "mod")), 0),
      R"({"project_id":"cf-7","project_type":"mod","slug":"","title":"Bare","description":"","icon_url":"","downloads":0,"categories":[],"versions":[],"date_modified":""})");
}

// A file becomes a Modrinth-shaped version: its numeric id turns into a string, displayName fills
// both name and version_number, and releaseType 2 becomes beta.
TEST(CommunityConvert, CurseForgeFileBecomesAVersion) {
  auto files = decodeCurseForgeFiles(R"({"data":[
      {"id":5101366,"displayName":"jei 15","fileName":"jei.jar","releaseType":2,"downloadUrl":"https://edge.forgecdn.net/files/5101/366/jei.jar",
       "fileDate":"2024-05-30","fileLength":32768,"downloadCount":9,"gameVersions":["1.20.1","Forge","NeoForge","Client"],
       "hashes":[{"value":"md5md5","algo":2},{"value":"first","algo":1},{"value":"second","algo":1}],
       "dependencies":[{"modId":531761,"relationType":3},{"modId":7,"relationType":2},{"modId":8,"relationType":3}]},
      {"id":2,"displayName":"d","fileName":"f.jar","releaseType":7,"downloadUrl":null,"gameVersions":[],"hashes":[{"value":"m","algo":2}]}]})");
  ASSERT_TRUE(files.ok()) << files.error().message();
  ASSERT_EQ(files->size(), 2u);
  // Loader names are moved out of gameVersions and lowercased, leaving 1.20.1 and Client as game
  // versions. Only algo 1 hashes are taken as sha1, and the first wins: first, not second. Only
  // relationType 3 dependencies become required ones, each as cf- plus its modId, so modId 7 with
  // type 2 is dropped.
  EXPECT_EQ(
      jsonWrite(toJSON(toModrinthVersion((*files)[0], "cf-238222")), 0),
      R"({"id":"5101366","project_id":"cf-238222","name":"jei 15","version_number":"jei 15","version_type":"beta","game_versions":["1.20.1","Client"],"loaders":["forge","neoforge"],"date_published":"2024-05-30","downloads":9,"files":[{"url":"https://edge.forgecdn.net/files/5101/366/jei.jar","filename":"jei.jar","size":32768,"hashes":{"sha1":"first"}}],"dependencies":[{"project_id":"cf-531761","version_id":"","dependency_type":"required"},{"project_id":"cf-8","version_id":"","dependency_type":"required"}]})");
  // A null downloadUrl becomes an empty url, the unknown releaseType 7 falls back to release, and
  // with no algo 1 hash sha1 is still written, empty.
  EXPECT_EQ(
      jsonWrite(toJSON(toModrinthVersion((*files)[1], "cf-1")), 0),
      R"({"id":"2","project_id":"cf-1","name":"d","version_number":"d","version_type":"release","game_versions":[],"loaders":[],"date_published":"","downloads":0,"files":[{"url":"","filename":"f.jar","size":0,"hashes":{"sha1":""}}],"dependencies":[]})");
  // An id given as a string fails the whole decode.
  EXPECT_FALSE(decodeCurseForgeFiles(R"({"data":[{"id":"x"}]})").ok());
}

// Each known type gets its own folder; datapack and the empty type both land in downloads.
TEST(Resource, FolderPerType) {
  for (auto [type, folder] : std::vector<std::pair<std::string, std::string>>{{"mod", "mods"},
                                                                              {"shader", "shaderpacks"},
                                                                              {"modpack", "modpacks"},
                                                                              {"resourcepack", "resourcepacks"},
                                                                              {"datapack", "downloads"},
                                                                              {"", "downloads"}})
    EXPECT_EQ(resourceFolder(type), folder) << type;
}

// A name from outside is taken as it is or refused, never cut down into
// another file of the folder.
// A file whose bytes nobody can vouch for never comes over plain http.
TEST(Resource, PlainHttpOnlyWithAKnownSHA1) {
  // Forty hex characters, the length of a SHA-1 in hex, so the check sees a well-formed hash.
  const std::string sha1(40, 'a');
  // https in any letter case passes with or without a hash; plain http passes only with a
  // well-formed SHA-1; any other scheme, a file URL or a bare name is refused even with a hash.
  const std::tuple<std::string, std::string, bool> cases[] = {
      {"https://cdn.modrinth.com/a.jar", "", true},
      {"HTTPS://cdn.modrinth.com/a.jar", "", true},
      {"http://example.org/a.jar", sha1, true},
      {"http://example.org/a.jar", "", false},
      {"http://example.org/a.jar", "not-a-sha1", false},
      {"ftp://example.org/a.jar", sha1, false},
      {"file:///etc/passwd", sha1, false},
      {"a.jar", "", false},
  };
  for (const auto& [url, hash, ok] : cases) EXPECT_EQ(checkResourceAddress(url, hash).ok(), ok) << url << " " << hash;
}

// A given name is used whole, non-ASCII letters and spaces included; with no name, the last path
// segment of the URL is taken, stripped of query and fragment.
TEST(Resource, FileNameIsTakenWholeOrRefused) {
  struct Case {
    std::string url, name, want;
  } ok[] = {
      {"https://cdn/x/a.jar", "b.jar", "b.jar"},
      {"https://cdn/x/a.jar?x=1#f", "", "a.jar"},
      {"https://cdn/x/a.jar", "模组 1.2.jar", "模组 1.2.jar"},
  };
  for (const auto& c : ok) {
    auto n = resourceFileName(c.url, c.name);
    ASSERT_TRUE(n.ok()) << c.name;
    EXPECT_EQ(*n, c.want);
  }
  // Refused: a URL ending in a slash or in .., dot and dot-dot names, names with forward or back
  // slashes, an absolute path, a name with an embedded NUL byte (the length 20 keeps the bytes
  // after it in the string), and NUL.jar, a reserved device name on Windows.
  for (auto [url, name] : std::vector<std::pair<std::string, std::string>>{
           {"https://cdn/x/", ""},
           {"https://cdn/x/a.jar", "."},
           {"https://cdn/x/a.jar", "sub/.."},
           {"https://cdn/..", ""},
           {"https://cdn/x/a.jar", "../../evil.jar"},
           {"https://cdn/x/a.jar", "..\\..\\evil.jar"},
           {"https://cdn/x/a.jar", "/etc/passwd"},
           {"https://cdn/x/a.jar", std::string("players-own.jar\0.new", 20)},
           {"https://cdn/x/a.jar", "NUL.jar"},
       })
    EXPECT_FALSE(resourceFileName(url, name).ok()) << url << " " << name;
}

}  // namespace
}  // namespace jev
