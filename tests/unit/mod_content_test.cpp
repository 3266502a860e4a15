/*
 * Tests reading mod metadata from JARs and listing, toggling and deleting content in a version's
 * game folder. readModMetadata gives an empty ModMetadata whenever a document is missing, broken
 * or too large, so a list entry can still show the bare file name. The fixture fills an isolated
 * Fabric version with mods, packs and worlds, and contentPlace resolves that folder once.
 * listContent, setModEnabled and deleteContent then all work through the returned place. A file
 * named outside.jar sits beyond the version folder, and escape attempts must leave it untouched.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/base64.h"
#include "core/content.h"
#include "core/mod_metadata.h"
#include "fakes/loader_fakes.h"
#include "support/mod_jars.h"
#include "support/test_host.h"

namespace jev {

// Readable failures instead of bytes.
void PrintTo(const ModMetadata& m, std::ostream* os) {
  *os << "{" << m.name << " | " << m.version << " | " << m.loader << " | " << m.description << " | "
      << m.icon.substr(0, 40) << "}";
}

namespace {

namespace fs = std::filesystem;
using test::modJar;
using test::slurp;
using test::spit;
using test::zipBytes;

// Builds the data URI the reader is expected to produce for a named test icon, so icons compare as
// text.
std::string png(const std::string& name) { return "data:image/png;base64," + base64Encode(test::iconBytes(name)); }

// "plain" has no metadata document at all, so it expects the default-constructed value.
TEST(ModMetadata, EachLoadersDocumentIsRead) {
  struct Case {
    std::string kind;
    ModMetadata want;
  } cases[] = {
      {"fabric",
       {"Sodium", "0.5.11+mc1.20.1", "Fabric",
        "Sodium is a free and open-source optimization mod for Minecraft which improves frame rates and reduces lag "
        "spikes.",
        png("sodium")}},
      {"quilt",
       {"Quilt Standard Libraries: Base", "6.1.2+1.20.1", "Quilt",
        "The base module of QSL.\nEverything else builds on it.", png("qsl")}},
      // the version from the manifest, the logo named at the top level
      {"forge",
       {"Just Enough Items", "15.2.0.27", "Forge",
        "JEI is an item and recipe viewing mod for Minecraft, built from the ground up for stability and performance.",
        png("jei")}},
      // the first [[mods]] only; the logo file is not in the JAR
      {"neoforge",
       {"Waystones", "21.1.4", "NeoForge", "Teleport back to activated waystones. For Survival, Adventure or Servers.",
        ""}},
      {"mcmod-array",
       {"JourneyMap", "5.7.1", "Forge",
        "JourneyMap Unlimited Edition: Real-time map in-game or in a web browser as you explore.", png("journeymap")}},
      {"mcmod-modlist", {"Inventory Tweaks", "1.63", "Forge", "Helps you manage your inventory", ""}},
      {"plain", {}},
  };
  // All JARs share one temporary folder, and each case has its own file name.
  test::TempDir dir;
  for (const auto& c : cases) {
    std::string jar = dir / (c.kind + ".jar");
    spit(jar, modJar(c.kind));
    EXPECT_EQ(readModMetadata(jar), c.want) << c.kind;
  }
}

TEST(ModMetadata, BrokenOrOversizedDocumentsGiveNothing) {
  test::TempDir dir;
  // The name alone is 600 KiB, so this document reads as nothing even though its JSON is well
  // formed.
  std::string huge = "{\"name\": \"" + std::string(600 * 1024, 'a') + "\"}";
  struct Case {
    std::string name, bytes;
  } cases[] = {
      {"not-a-zip.jar", "just text"},
      {"empty.jar", ""},
      {"huge.jar", zipBytes({{"fabric.mod.json", huge}})},
      {"broken-json.jar", zipBytes({{"fabric.mod.json", "{\"name\": "}})},
      {"toml-without-mods.jar", zipBytes({{"META-INF/mods.toml", "modLoader=\"javafml\"\nloaderVersion=\"[47,)\"\n"}})},
      {"unclosed-toml.jar", zipBytes({{"META-INF/mods.toml", "[[mods]]\ndescription='''never closed\n"}})},
      {"mcmod-empty.jar", zipBytes({{"mcmod.info", "[]"}})},
  };
  for (const auto& c : cases) {
    spit(dir / c.name, c.bytes);
    EXPECT_EQ(readModMetadata(dir / c.name), ModMetadata{}) << c.name;
  }
  // an icon path that climbs out of the archive reads nothing
  spit(dir / "icon.jar", zipBytes({{"fabric.mod.json", R"({"name": "X", "icon": "../../etc/x.png"})"}}));
  // Only the icon is checked here. The escaping path gives an empty icon and does not make reading
  // fail.
  EXPECT_EQ(readModMetadata(dir / "icon.jar").icon, "");
}

TEST(ModMetadata, LoadersThatRunEachOthersMods) {
  // The first argument is the mod's loader and the second is the version's. Quilt runs Fabric mods
  // and NeoForge runs Forge mods, but not the other way round, and Vanilla runs none.
  EXPECT_TRUE(modFitsLoader("Fabric", "Fabric"));
  EXPECT_TRUE(modFitsLoader("Fabric", "Quilt"));
  EXPECT_TRUE(modFitsLoader("Forge", "NeoForge"));
  EXPECT_FALSE(modFitsLoader("Forge", "Fabric"));
  EXPECT_FALSE(modFitsLoader("NeoForge", "Forge"));
  EXPECT_FALSE(modFitsLoader("Fabric", "Vanilla"));
}

// Each test gets a fresh Fabric version whose isolated game folder holds enabled, disabled,
// metadata-less and non-mod files, plus packs and worlds.
class VersionContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    id = test::installFabricVersion(dir.path());
    game = dir / ("versions/" + id);
    spit(game + "/mods/sodium-fabric-0.5.11.jar", modJar("fabric"));
    // The .disabled suffix marks a switched-off mod. It is still listed, with enabled false.
    spit(game + "/mods/jei-1.20.1-forge-15.2.0.27.jar.disabled", modJar("forge"));
    spit(game + "/mods/plain.jar", modJar("plain"));
    // The .txt file and resourcepacks/options.txt below are not mods or packs and must not be
    // listed.
    spit(game + "/mods/notes.txt", "not a mod");
    spit(game + "/resourcepacks/Faithful 32x.zip", "zip");
    spit(game + "/resourcepacks/Unpacked/pack.mcmeta", "{}");
    spit(game + "/resourcepacks/options.txt", "not a pack");
    spit(game + "/shaderpacks/ComplementaryReimagined_r5.2.zip", "zip");
    spit(game + "/saves/New World/level.dat", "nbt");
    spit(game + "/saves/New World/datapacks/terralith.zip", "zip");
    spit(game + "/saves/Creative/level.dat", "nbt");
    // This file sits outside the version folder so that later tests can check that escaping names
    // leave it intact.
    spit(dir / "outside.jar", "outside");
    // The third argument asks for the version's own isolated folders rather than the shared ones.
    auto p = contentPlace(dir.path(), id, true);
    ASSERT_TRUE(p) << p.error().message();
    place = *p;
  }

  test::TempDir dir;
  std::string id, game;
  ContentPlace place;
};

TEST_F(VersionContentTest, ListsWhatTheIsolatedVersionHolds) {
  EXPECT_EQ(place.kind.loader, "Fabric");
  EXPECT_EQ(place.kind.gameVersion, "1.21.1");
  nlohmann::ordered_json j = toJSON(listContent(place));
  // Mods are ordered by file name, so "jei-..." comes before "plain.jar", which comes before
  // "sodium-...". notes.txt is dropped.
  ASSERT_EQ(j["mods"].size(), 3u);
  EXPECT_EQ(j["mods"][0]["file"], "jei-1.20.1-forge-15.2.0.27.jar.disabled");
  EXPECT_EQ(j["mods"][0]["enabled"], false);
  EXPECT_EQ(j["mods"][0]["name"], "Just Enough Items");
  // The mod is a Forge mod in a Fabric version, which modFitsLoader rejects, so it is flagged.
  EXPECT_EQ(j["mods"][0]["otherLoader"], true);
  EXPECT_EQ(j["mods"][1]["file"], "plain.jar");
  EXPECT_EQ(j["mods"][1]["name"], "");
  EXPECT_EQ(j["mods"][1]["otherLoader"], false);
  EXPECT_EQ(j["mods"][2]["name"], "Sodium");
  EXPECT_EQ(j["mods"][2]["enabled"], true);
  EXPECT_EQ(j["mods"][2]["icon"], png("sodium"));
  // A pack folder is listed by its folder name, next to the zip files.
  EXPECT_EQ(j["resourcepacks"], nlohmann::json({"Faithful 32x.zip", "Unpacked"}));
  EXPECT_EQ(j["shaderpacks"], nlohmann::json({"ComplementaryReimagined_r5.2.zip"}));
  // Worlds are ordered by folder name, and each world carries its own datapack list.
  EXPECT_EQ(j["worlds"].dump(), R"([{"name":"Creative","folder":"Creative","datapacks":[]},)"
                                R"({"name":"New World","folder":"New World","datapacks":["terralith.zip"]}])");

  // without isolation the shared folders, which hold nothing here
  auto shared = contentPlace(dir.path(), id, false);
  ASSERT_TRUE(shared);
  // The shared root folders were never filled, so this also shows the isolated flag picks the
  // folder.
  EXPECT_EQ(toJSON(listContent(*shared))["mods"].size(), 0u);
}

TEST_F(VersionContentTest, OnlyInstalledVersionsArePlaces) {
  // Empty, dot and traversal IDs, IDs with separators, and an ID with no installed version are all
  // refused.
  for (std::string bad : {"", ".", "..", "../versions/1.21.1", "1.12.2", "a/b", "a\\b"})
    EXPECT_FALSE(contentPlace(dir.path(), bad, true)) << bad;
  // 1.21.1, the game version the Fabric fixture builds on, is installed, so it resolves.
  EXPECT_TRUE(contentPlace(dir.path(), "1.21.1", true));
}

TEST_F(VersionContentTest, SwitchingOffAndOnRenamesTheFile) {
  const std::string sodium = game + "/mods/sodium-fabric-0.5.11.jar";
  // Disabling renames the file rather than copying it, so the content is kept as is.
  ASSERT_TRUE(setModEnabled(place, "sodium-fabric-0.5.11.jar", false).ok());
  EXPECT_FALSE(fs::exists(sodium));
  EXPECT_EQ(slurp(sodium + ".disabled"), modJar("fabric"));
  // the listed name works either way, and again is fine
  ASSERT_TRUE(setModEnabled(place, "sodium-fabric-0.5.11.jar.disabled", false).ok());
  ASSERT_TRUE(setModEnabled(place, "sodium-fabric-0.5.11.jar.disabled", true).ok());
  EXPECT_EQ(slurp(sodium), modJar("fabric"));
  EXPECT_FALSE(fs::exists(sodium + ".disabled"));

  // both names present: nothing is overwritten
  spit(game + "/mods/plain.jar.disabled", "older copy");
  // Both files already exist, so renaming would overwrite one. The call fails and leaves the older
  // copy as it was.
  EXPECT_FALSE(setModEnabled(place, "plain.jar", false).ok());
  EXPECT_EQ(slurp(game + "/mods/plain.jar.disabled"), "older copy");

  // Names outside the mods folder, missing files and non-JAR files are all refused.
  for (std::string bad : {"../../../outside.jar", "..", "missing.jar", "notes.txt", "/etc/passwd.jar"})
    EXPECT_FALSE(setModEnabled(place, bad, false).ok()) << bad;
  EXPECT_EQ(slurp(dir / "outside.jar"), "outside");
}

TEST_F(VersionContentTest, DeleteRemovesOnlyTheNamedEntry) {
  // The kind picks the folder. A resource pack folder is removed as a whole.
  ASSERT_TRUE(deleteContent(place, "mods", "plain.jar").ok());
  EXPECT_FALSE(fs::exists(game + "/mods/plain.jar"));
  ASSERT_TRUE(deleteContent(place, "resourcepacks", "Unpacked").ok());
  EXPECT_FALSE(fs::exists(game + "/resourcepacks/Unpacked"));
  // A datapack name is "world/file", which reaches into that world's datapacks folder and leaves
  // its other files alone.
  ASSERT_TRUE(deleteContent(place, "datapacks", "New World/terralith.zip").ok());
  EXPECT_FALSE(fs::exists(game + "/saves/New World/datapacks/terralith.zip"));
  EXPECT_TRUE(fs::exists(game + "/saves/New World/level.dat"));

  struct Bad {
    std::string kind, file;
  } cases[] = {
      {"mods", "../../../outside.jar"},
      {"mods", ".."},
      {"mods", ""},
      {"mods", "missing.jar"},
      {"config", "a.toml"},
      {"datapacks", "New World"},
      {"datapacks", "../x/y"},
      {"datapacks", "a/b/c"},
      {"saves", "New World"},
      {"shaderpacks", "..\\..\\outside.jar"},
  };
  for (const auto& c : cases) EXPECT_FALSE(deleteContent(place, c.kind, c.file).ok()) << c.kind << " " << c.file;
  EXPECT_EQ(slurp(dir / "outside.jar"), "outside");
  EXPECT_TRUE(fs::exists(game + "/saves/New World"));
  EXPECT_TRUE(fs::exists(game + "/mods/sodium-fabric-0.5.11.jar"));
}

}  // namespace
}  // namespace jev
