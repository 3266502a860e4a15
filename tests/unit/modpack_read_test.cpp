// Reading modpacks: the path rule every written path passes, the two index
// formats, and packs refused before anything is unpacked.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/modpack_read.h"
#include "fakes/loader_fakes.h"
#include "support/test_host.h"

namespace jev {
namespace {

using nlohmann::json;

TEST(PackPaths, OnlyPlainRelativePathsPass) {
  // "a..b" is allowed because the dots are inside a name rather than a whole segment. A backslash
  // counts as a separator.
  for (const char* ok : {"mods/sodium.jar", "config/a/b.toml", "resourcepacks/Faithful 32x - 1.20.1.zip",
                         "mods/a..b.jar", "options.txt", "config\\win.cfg"}) {
    EXPECT_TRUE(checkPackPath(ok).ok()) << ok;
  }
  // The refused paths are empty, contain ".." through either separator, or are absolute, UNC or
  // drive-prefixed with or without a slash. Others have empty or "." segments, a colon stream, tab
  // or DEL characters, or a trailing separator.
  for (const char* bad : {"", "../escape.jar", "mods/../../escape.jar", "mods\\..\\..\\escape.jar", "/etc/passwd",
                          "\\\\server\\share\\x.jar", "C:\\x.jar", "C:x.jar", "c:/x.jar", "mods//a.jar", "./a.jar",
                          "mods/.", "mods/a.jar:stream", "mods/a\tb.jar", "mods/\x7f.jar", "mods/"}) {
    EXPECT_FALSE(checkPackPath(bad).ok()) << bad;
  }
  // The explicit length of 12 keeps the NUL inside the view, which a plain C string would cut off.
  EXPECT_FALSE(checkPackPath(std::string_view("mods/a\0b.jar", 12)).ok());
}

TEST(PackPaths, VersionIDFromTheName) {
  // Separators and characters such as ':', '*' and '?' each become '-'. A name that is empty, or
  // only spaces and dots, falls back to "modpack". Non-ASCII letters are kept.
  const std::vector<std::pair<std::string, std::string>> cases = {{"Test Adventures", "Test Adventures"},
                                                                  {"A/B:C*?", "A-B-C--"},
                                                                  {"../../x", "-.-x"},
                                                                  {"  ..  ", "modpack"},
                                                                  {"", "modpack"},
                                                                  {"整合包 1.0", "整合包 1.0"}};
  for (const auto& [name, id] : cases) EXPECT_EQ(packVersionID(name), id) << name;
}

TEST(ModrinthIndex, ReadsEveryFieldAndEachLoader) {
  Result<Modpack> pack = decodeModrinthIndex(test::slurp(test::testData("modpacks/modrinth.index.json")));
  ASSERT_TRUE(pack.ok()) << pack.error().message();
  EXPECT_EQ(pack->format, "mrpack");
  EXPECT_EQ(pack->name, "Test Adventures");
  EXPECT_EQ(pack->version, "2.1.0");
  EXPECT_EQ(pack->gameVersion, "1.20.1");
  EXPECT_EQ(pack->loader, "Fabric");
  EXPECT_EQ(pack->loaderVersion, "0.15.11");
  EXPECT_EQ(pack->overrides, (std::vector<std::string>{"overrides", "client-overrides"}));
  ASSERT_EQ(pack->files.size(), 4u);
  EXPECT_EQ(pack->files[0].path, "mods/sodium-fabric-0.5.8+mc1.20.1.jar");
  EXPECT_EQ(pack->files[1].client, "optional");
  EXPECT_EQ(pack->files[2].client, "unsupported");
  // A file with no env entry is required on the client.
  EXPECT_EQ(pack->files[3].client, "required");  // no env: needed everywhere
  EXPECT_EQ(pack->files[3].urls.size(), 1u);

  const std::vector<std::pair<std::string, std::string>> loaders = {
      {"fabric-loader", "Fabric"}, {"quilt-loader", "Quilt"}, {"forge", "Forge"}, {"neoforge", "NeoForge"}};
  for (const auto& [key, name] : loaders) {
    // A minimal valid index with the minecraft dependency and exactly one loader key, to check
    // each key's loader name.
    json doc = {
        {"formatVersion", 1}, {"game", "minecraft"},    {"name", "p"},
        {"versionId", "1"},   {"files", json::array()}, {"dependencies", {{"minecraft", "1.20.1"}, {key, "9.9.9"}}}};
    Result<Modpack> p = decodeModrinthIndex(doc.dump());
    ASSERT_TRUE(p.ok()) << key;
    EXPECT_EQ(p->loader + " " + p->loaderVersion, name + " 9.9.9");
  }
}

TEST(ModrinthIndex, RefusesWhatItCannotInstallSafely) {
  const json base = json::parse(test::slurp(test::testData("modpacks/modrinth.index.json")));
  struct Case {
    const char* what;
    std::function<void(json&)> change;
  };
  // Each case breaks one thing in an index that otherwise decodes, so a failure points to that
  // rule alone. A sha1 of the wrong length counts as broken.
  const std::vector<Case> cases = {
      {"format", [](json& j) { j["formatVersion"] = 2; }},
      {"game", [](json& j) { j["game"] = "terraria"; }},
      {"no game version", [](json& j) { j["dependencies"].erase("minecraft"); }},
      {"two loaders", [](json& j) { j["dependencies"]["forge"] = "47.2.0"; }},
      {"escaping path", [](json& j) { j["files"][0]["path"] = "../../../.bashrc"; }},
      {"absolute path", [](json& j) { j["files"][0]["path"] = "/home/player/.bashrc"; }},
      {"drive path", [](json& j) { j["files"][0]["path"] = "C:\\Windows\\evil.dll"; }},
      {"bad sha1", [](json& j) { j["files"][0]["hashes"]["sha1"] = "1234"; }},
  };
  for (const Case& c : cases) {
    json doc = base;
    c.change(doc);
    EXPECT_FALSE(decodeModrinthIndex(doc.dump()).ok()) << c.what;
  }
}

TEST(CurseForgeManifest, PrimaryLoaderAndFiles) {
  Result<Modpack> pack = decodeCurseForgeManifest(test::slurp(test::testData("modpacks/manifest.json")));
  ASSERT_TRUE(pack.ok()) << pack.error().message();
  EXPECT_EQ(pack->format, "curseforge");
  EXPECT_EQ(pack->name + " " + pack->version, "Curse Test Pack 1.4");
  EXPECT_EQ(pack->loader + " " + pack->loaderVersion, "Forge 47.2.0");
  EXPECT_EQ(pack->overrides, std::vector<std::string>{"overrides"});
  ASSERT_EQ(pack->files.size(), 2u);
  EXPECT_EQ(pack->files[1].projectID, 245755);
  EXPECT_EQ(pack->files[1].fileID, 5200002);

  // The primary loader wins when several are listed. A lone entry without a primary flag is still
  // used, and each id is split into loader name and version at its dash.
  const std::vector<std::pair<json, std::string>> loaders = {
      {json::array({{{"id", "neoforge-21.1.77"}, {"primary", true}}}), "NeoForge 21.1.77"},
      {json::array({{{"id", "fabric-0.15.11"}, {"primary", false}}, {{"id", "quilt-0.26.4"}, {"primary", true}}}),
       "Quilt 0.26.4"},
      {json::array({{{"id", "fabric-0.15.11"}}}), "Fabric 0.15.11"},
  };
  for (const auto& [list, want] : loaders) {
    json doc = json::parse(test::slurp(test::testData("modpacks/manifest.json")));
    doc["minecraft"]["modLoaders"] = list;
    // A file marked not required is read as optional on the client.
    doc["files"][0]["required"] = false;
    Result<Modpack> p = decodeCurseForgeManifest(doc.dump());
    ASSERT_TRUE(p.ok()) << want;
    EXPECT_EQ(p->loader + " " + p->loaderVersion, want);
    EXPECT_EQ(p->files[0].client, "optional");
  }
  json escaping = json::parse(test::slurp(test::testData("modpacks/manifest.json")));
  // An overrides folder that climbs out of the pack makes the whole manifest invalid.
  escaping["overrides"] = "../..";
  EXPECT_FALSE(decodeCurseForgeManifest(escaping.dump()).ok());
}

// Whole pack files: the index found in either format, override folders
// checked entry by entry, links refused.
TEST(PackFiles, OverrideEntriesAreCheckedBeforeAnythingIsUnpacked) {
  test::TempDir dir;
  const std::string index = test::slurp(test::testData("modpacks/modrinth.index.json"));
  struct Case {
    std::vector<std::pair<std::string, std::string>> entries;
    std::vector<std::string> links;
    bool ok;
  };
  // The first two cases find the index in each format. The rest reject override entries that
  // escape with '/', '\\' or a drive, a symbolic link entry, and a zip with no index.
  const std::vector<Case> cases = {
      {{{"modrinth.index.json", index}, {"overrides/config/a.toml", "a"}, {"client-overrides/options.txt", "o"}},
       {},
       true},
      {{{"manifest.json", test::slurp(test::testData("modpacks/manifest.json"))}, {"overrides/config/b.toml", "b"}},
       {},
       true},
      {{{"modrinth.index.json", index}, {"overrides/../escape.txt", "x"}}, {}, false},
      {{{"modrinth.index.json", index}, {"client-overrides/..\\..\\escape.txt", "x"}}, {}, false},
      {{{"modrinth.index.json", index}, {"overrides/C:/escape.txt", "x"}}, {}, false},
      {{{"modrinth.index.json", index}, {"overrides/mods/link.jar", "/etc/passwd"}},
       {"overrides/mods/link.jar"},
       false},
      {{{"readme.txt", "not a pack"}}, {}, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets its own numbered file, so a failure message names the case by number.
    const std::string path = std::string(dir.path()) + "/pack" + std::to_string(++n) + ".zip";
    test::spit(path, test::zipBytes(c.entries, c.links));
    Result<Modpack> pack = readModpack(path);
    EXPECT_EQ(pack.ok(), c.ok) << n << ": " << (pack ? "" : pack.error().message());
  }
  // Content that is not a valid zip is an error, not an empty pack.
  test::spit(std::string(dir.path()) + "/not-a-zip.mrpack", "PK but not really");
  EXPECT_FALSE(readModpack(std::string(dir.path()) + "/not-a-zip.mrpack").ok());
}

}  // namespace
}  // namespace jev
