/*
 * Tests how installed game versions are found and described. detectLoader names a loader from a
 * version id and main class. ListInstalledVersions turns each versions/<dir>/<dir>.json into a
 * sorted InstalledVersion row and skips the ones it cannot read. installedDetail merges a
 * version's JSON up its inheritsFrom chain. goListInstalledVersions returns the listing as the
 * JSON text the page receives. The direct tests lay out a TempDir with addVersion; the call tests
 * instead point the shared appState settings at that directory in SetUp and clear them in
 * TearDown, because the call reads GameDir from those settings.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>

#include "core/installed.h"
#include "core/loader_kind.h"
#include "platform/paths.h"
#include "support/test_host.h"
#include "ui/app_state.h"
#include "ui/version_calls.h"

namespace jev {
namespace {

namespace fs = std::filesystem;

// Writes `json` under versions/<dir>/ of `game`, named <dir>.json unless `file` gives another
// name. That lets a test build directories whose file does or does not match their name. A dir
// containing slashes nests deeper, which is why a dir like "../data/versions/1.20.1" must pass its
// file name explicitly.
void addVersion(const test::TempDir& game, const std::string& dir, const std::string& json,
                const std::string& file = "") {
  fs::create_directories(game / ("versions/" + dir));
  test::spit(game / ("versions/" + dir + "/" + (file.empty() ? dir + ".json" : file)), json);
}

TEST(DetectLoader, NamesInAnyLetterCase) {
  // Each case pairs an id and main class with the loader expected. The two bootstrap-launcher rows
  // share a main class, so the id alone separates NeoForge from Forge; the row with both empty
  // shows Vanilla as the result when nothing matches.
  struct Case {
    std::string id, mainClass, loader;
  } cases[] = {
      {"1.20.1", "net.minecraft.client.main.Main", "Vanilla"},
      {"1.20.1-NeoForge-20.1.0", "cpw.mods.bootstraplauncher.BootstrapLauncher", "NeoForge"},
      {"1.20.1", "net.neoforged.Main", "NeoForge"},
      {"1.20.1-forge-47.1.0", "cpw.mods.bootstraplauncher.BootstrapLauncher", "Forge"},
      {"1.20.1", "net.fabricmc.loader.impl.launch.knot.KnotClient", "Fabric"},
      {"fabric-forge-mix", "", "Fabric"},  // Fabric is tested before Forge
      {"x", "org.QuIlTmc.loader.Main", "Quilt"},
      {"FABR\xC4\xB0"
       "C",
       "", "Fabric"},  // U+0130 lowers to i
      {"", "", "Vanilla"},
  };
  // The third argument is the same for every case, so only id and main class vary; streaming both
  // names the failing case.
  for (const Case& c : cases)
    EXPECT_EQ(detectLoader(c.id, c.mainClass, "1.20.1"), c.loader) << c.id << " " << c.mainClass;
}

TEST(ListInstalledVersions, ListsSortsAndSkips) {
  test::TempDir game;
  addVersion(game, "1.20.1", R"({"id":"1.20.1","type":"release","releaseTime":"2023-06-12T13:25:51+00:00"})");
  addVersion(game, "1.20.1-NeoForge-20.1.0", R"({"type":"release","releaseTime":"2023-06-12T13:25:52+00:00"})");
  addVersion(game, "1.20.1-forge-47.1.0", R"({"id":"1.20.1-forge-47.1.0","inheritsFrom":"1.20.1"})");
  addVersion(game, "1.19.4",
             R"({"id":"1.19.4","type":"release","releaseTime":"2023-03-14T12:56:18+00:00",
                 "mainClass":"net.fabricmc.loader.impl.launch.knot.KnotClient"})");
  // Listed under its directory name "renamed", while its game version takes the JSON's id "other".
  addVersion(game, "renamed", R"({"id":"other","type":"snapshot","releaseTime":"2009-05-13T20:11:00+00:00"})");
  // The next five entries and the symlink are all absent from the expected list: no <dir>.json, an
  // empty file, cut-off JSON, a releaseTime of the wrong type, a loose file directly in versions,
  // and a link to another version's directory.
  addVersion(game, "nojson", "{}", "nojson.txt");
  addVersion(game, "empty", "");
  addVersion(game, "broken", "{\"id\":");
  addVersion(game, "wrongtype", R"({"releaseTime": 5})");
  test::spit(game / "versions/loose.json", R"({"id":"loose"})");
  fs::create_directory_symlink(game / "versions/1.20.1", game / "versions/linked");

  Result<Nullable<std::vector<InstalledVersion>>> list = ListInstalledVersions(game.path());
  ASSERT_TRUE(list.ok()) << list.error().message();
  // Rows run by releaseTime descending, with the row that has none last. The game version comes
  // from inheritsFrom (forge row → 1.20.1), else the JSON's id (renamed → other), else the
  // directory name (NeoForge row). The 1.19.4 row is Fabric from its mainClass alone.
  EXPECT_EQ(
      *list,
      (std::vector<InstalledVersion>{
          {"1.20.1-NeoForge-20.1.0", "release", "2023-06-12T13:25:52+00:00", "NeoForge", "", "1.20.1-NeoForge-20.1.0"},
          {"1.20.1", "release", "2023-06-12T13:25:51+00:00", "Vanilla", "", "1.20.1"},
          {"1.19.4", "release", "2023-03-14T12:56:18+00:00", "Fabric", "", "1.19.4"},
          {"renamed", "snapshot", "2009-05-13T20:11:00+00:00", "Vanilla", "", "other"},
          {"1.20.1-forge-47.1.0", "", "", "Forge", "", "1.20.1"},
      }));
}

// Versions as the loaders' installers and meta services write them, the
// game's own beside them, a pack inheriting a loader version, and a game
// version whose JSON an older release rewrote into the Forge merge.
TEST(ListInstalledVersions, LoadersByContentWithTheirVersions) {
  test::TempDir game;
  // Copies a fixture into versions/<dir>/<dir>.json, so the directory name can differ from what
  // the fixture's content says.
  auto copy = [&](const std::string& file, const std::string& dir) {
    addVersion(game, dir, test::slurp(test::testData("loaders/" + file)));
  };
  copy("forge-1.20.1-47.2.0.json", "1.20.1-forge-47.2.0");
  copy("forge-1.12.2-14.23.5.2847-legacy.json", "1.12.2-forge1.12.2-14.23.5.2847");
  copy("neoforge-21.1.186.json", "neoforge-21.1.186");
  copy("quilt-loader-0.26.4-1.20.1.json", "quilt-loader-0.26.4-1.20.1");
  addVersion(game, "1.21.1", test::slurp(test::testData("mojang/versions/1.21.1.json")));
  addVersion(game, "My Pack",
             R"({"id":"My Pack","inheritsFrom":"1.20.1-forge-47.2.0","releaseTime":"2024-01-01T00:00:00+00:00"})");
  Result<VersionDetail> merged = FetchVersionDetailFromFile(test::testData("loaders/forge-1.20.1-47.2.0.json"));
  ASSERT_TRUE(merged.ok());
  merged->InheritsFrom = "1.20.1";  // what the older release wrote under the game's id
  addVersion(game, "1.20.1", encodeVersionDetail(*merged));

  Result<Nullable<std::vector<InstalledVersion>>> list = ListInstalledVersions(game.path());
  ASSERT_TRUE(list.ok()) << list.error().message();
  std::map<std::string, std::vector<std::string>> got;
  // Only loader, loader version and game version are compared, keyed by directory, so listing
  // order and the fixtures' type and time fields play no part.
  for (const InstalledVersion& v : *list) got[v.ID] = {v.Loader, v.LoaderVersion, v.GameVersion};
  // My Pack has no loader fields of its own yet reports Forge 47.2.0, so classification follows
  // its parent. The neoforge row's game version 1.21.1 appears nowhere in its directory name, so
  // it is read from content.
  EXPECT_EQ(got, (std::map<std::string, std::vector<std::string>>{
                     {"1.20.1-forge-47.2.0", {"Forge", "47.2.0", "1.20.1"}},
                     {"1.12.2-forge1.12.2-14.23.5.2847", {"Forge", "14.23.5.2847", "1.12.2"}},
                     {"neoforge-21.1.186", {"NeoForge", "21.1.186", "1.21.1"}},
                     {"quilt-loader-0.26.4-1.20.1", {"Quilt", "0.26.4", "1.20.1"}},
                     {"1.21.1", {"Vanilla", "", "1.21.1"}},
                     {"My Pack", {"Forge", "47.2.0", "1.20.1"}},
                     {"1.20.1", {"Forge", "47.2.0", "1.20.1"}},
                 }));
}

// A version starts from its own JSON over its parents', and a parent that
// names itself or a loop of parents ends.
TEST(InstalledDetail, MergesUpTheChain) {
  test::TempDir game;
  addVersion(game, "1.21.1", test::slurp(test::testData("mojang/versions/1.21.1.json")));
  addVersion(game, "neoforge-21.1.186", test::slurp(test::testData("loaders/neoforge-21.1.186.json")));
  addVersion(game, "Pack", R"({"id":"Pack","inheritsFrom":"neoforge-21.1.186"})");
  // Pack's own JSON has only an id and a parent. Its main class, Java 21 and client download must
  // therefore come from the neoforge and vanilla ancestors, and jarVersion names the vanilla
  // version at the chain's root.
  Result<InstalledDetail> pack = installedDetail(game.path(), "Pack");
  ASSERT_TRUE(pack.ok()) << pack.error().message();
  EXPECT_EQ(pack->jarVersion, "1.21.1");
  EXPECT_EQ(pack->detail.MainClass, "cpw.mods.bootstraplauncher.BootstrapLauncher");
  EXPECT_EQ(pack->detail.JavaVersion.MajorVersion, 21);
  EXPECT_FALSE(pack->detail.Downloads.Client.URL.empty());
  EXPECT_EQ(classifyVersion(pack->detail), (LoaderKind{"NeoForge", "21.1.186", "1.21.1"}));

  // A version naming itself as parent still resolves, with itself as the jar version, instead of
  // recursing.
  addVersion(game, "self", R"({"id":"self","inheritsFrom":"self","mainClass":"M"})");
  Result<InstalledDetail> self = installedDetail(game.path(), "self");
  ASSERT_TRUE(self.ok());
  EXPECT_EQ(self->jarVersion, "self");
  addVersion(game, "a", R"({"inheritsFrom":"b"})");
  addVersion(game, "b", R"({"inheritsFrom":"a"})");
  // A two-version loop ends in an error rather than looping.
  EXPECT_FALSE(installedDetail(game.path(), "a").ok());
  addVersion(game, "up", R"({"inheritsFrom":"../up"})");
  // A parent id that climbs out of the versions directory is refused, as is a version with no
  // directory at all.
  EXPECT_FALSE(installedDetail(game.path(), "up").ok());
  EXPECT_FALSE(installedDetail(game.path(), "missing").ok());
}

class InstalledCallTest : public ::testing::Test {
 protected:
  void SetUp() override { useGameDir(game.path()); }
  void TearDown() override {
    // Settings are shared process state guarded by mu, so they are reset under the lock to leave
    // no game directory for the next test.
    std::lock_guard lock(appState().mu);
    appState().settings.reset();
  }
  // Replaces the shared settings pointer with one whose GameDir is `dir`; every later call in the
  // test reads this directory.
  static void useGameDir(const std::string& dir) {
    auto s = std::make_shared<Settings>();
    s->GameDir = dir;
    std::lock_guard lock(appState().mu);
    appState().settings = s;
  }
  test::TempDir game;
};

TEST_F(InstalledCallTest, AnswerShapes) {
  // The answer has three shapes. "[]" means there is no versions directory; "null" means the
  // directory exists but yields no readable version (here, one directory without its JSON).
  EXPECT_EQ(goListInstalledVersions(), "[]");  // no versions directory

  fs::create_directories(game / "versions/broken");
  EXPECT_EQ(goListInstalledVersions(), "null");  // a versions directory that lists nothing

  addVersion(game, "a<b", R"({"type":"release","releaseTime":"2020"})");
  addVersion(game, "b", R"({"type":"old_alpha"})");
  EXPECT_EQ(goListInstalledVersions(),
            R"([{"id":"a\u003cb","type":"release","releaseTime":"2020","loader":"Vanilla","loaderVersion":"",)"
            R"("gameVersion":"a\u003cb"},{"id":"b","type":"old_alpha","releaseTime":"","loader":"Vanilla",)"
            R"("loaderVersion":"","gameVersion":"b"}])");

  test::TempDir other;
  // A plain file where versions belongs makes the listing fail, and the answer becomes an error
  // object whose message starts with "open <path>: ".
  test::spit(other / "versions", "not a directory");
  useGameDir(other.path());
  std::string answer = goListInstalledVersions();
  EXPECT_EQ(answer.rfind("{\"error\":\"open " + (other / "versions") + ": ", 0), 0u) << answer;
}

// The game directory as the settings keep it: the default kept relative (a
// moved portable folder) and an emptied field both list the data folder's
// games at once.
TEST_F(InstalledCallTest, TheDefaultGameDirInAnyFormListsTheDataFolder) {
  test::TempDir app;
  // With the executable placed in app, the data folder is app/data. addVersion's "../data/" prefix
  // climbs out of app/versions to put 1.20.1 at app/data/versions/1.20.1/1.20.1.json.
  platform::overrideExecutablePathForTests(app / "jev-launcher");
  addVersion(app, "../data/versions/1.20.1", R"({"type":"release"})", "1.20.1.json");
  // Both the relative default "data" and an empty field must reach that same folder.
  for (const std::string& stored : {std::string("data"), std::string("")}) {
    useGameDir(stored);
    EXPECT_NE(goListInstalledVersions().find(R"("id":"1.20.1")"), std::string::npos) << "'" << stored << "'";
  }
  // Clears the override so later tests see the real executable path.
  platform::overrideExecutablePathForTests({});
}

}  // namespace
}  // namespace jev
