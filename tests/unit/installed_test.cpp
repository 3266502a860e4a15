#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "core/installed.h"
#include "support/test_host.h"
#include "ui/app_state.h"
#include "ui/version_calls.h"

namespace jev {
namespace {

namespace fs = std::filesystem;

void addVersion(const test::TempDir& game, const std::string& dir, const std::string& json,
                const std::string& file = "") {
  fs::create_directories(game / ("versions/" + dir));
  test::spit(game / ("versions/" + dir + "/" + (file.empty() ? dir + ".json" : file)), json);
}

TEST(DetectLoader, NamesInAnyLetterCase) {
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
      {"FABR\xC4\xB0" "C", "", "Fabric"},  // U+0130 lowers to i
      {"", "", "Vanilla"},
  };
  for (const Case& c : cases) EXPECT_EQ(detectLoader(c.id, c.mainClass, "1.20.1"), c.loader) << c.id << " " << c.mainClass;
}

TEST(ListInstalledVersions, ListsSortsAndSkips) {
  test::TempDir game;
  addVersion(game, "1.20.1", R"({"id":"1.20.1","type":"release","releaseTime":"2023-06-12T13:25:51+00:00"})");
  addVersion(game, "1.20.1-NeoForge-20.1.0", R"({"type":"release","releaseTime":"2023-06-12T13:25:52+00:00"})");
  addVersion(game, "1.20.1-forge-47.1.0", R"({"id":"1.20.1-forge-47.1.0","inheritsFrom":"1.20.1"})");
  addVersion(game, "1.19.4",
             R"({"id":"1.19.4","type":"release","releaseTime":"2023-03-14T12:56:18+00:00",
                 "mainClass":"net.fabricmc.loader.impl.launch.knot.KnotClient"})");
  addVersion(game, "renamed", R"({"id":"other","type":"snapshot","releaseTime":"2009-05-13T20:11:00+00:00"})");
  addVersion(game, "nojson", "{}", "nojson.txt");
  addVersion(game, "empty", "");
  addVersion(game, "broken", "{\"id\":");
  addVersion(game, "wrongtype", R"({"releaseTime": 5})");
  test::spit(game / "versions/loose.json", R"({"id":"loose"})");
  fs::create_directory_symlink(game / "versions/1.20.1", game / "versions/linked");

  Result<Nullable<std::vector<InstalledVersion>>> list = ListInstalledVersions(game.path());
  ASSERT_TRUE(list.ok()) << list.error().message();
  EXPECT_EQ(*list, (std::vector<InstalledVersion>{
                       {"1.20.1-NeoForge-20.1.0", "release", "2023-06-12T13:25:52+00:00", "NeoForge"},
                       {"1.20.1", "release", "2023-06-12T13:25:51+00:00", "Vanilla"},
                       {"1.19.4", "release", "2023-03-14T12:56:18+00:00", "Fabric"},
                       {"renamed", "snapshot", "2009-05-13T20:11:00+00:00", "Vanilla"},
                       {"1.20.1-forge-47.1.0", "", "", "Forge"},
                   }));
}

class InstalledCallTest : public ::testing::Test {
 protected:
  void SetUp() override { useGameDir(game.path()); }
  void TearDown() override {
    std::lock_guard lock(appState().mu);
    appState().settings.reset();
  }
  static void useGameDir(const std::string& dir) {
    auto s = std::make_shared<Settings>();
    s->GameDir = dir;
    std::lock_guard lock(appState().mu);
    appState().settings = s;
  }
  test::TempDir game;
};

TEST_F(InstalledCallTest, AnswerShapes) {
  EXPECT_EQ(goListInstalledVersions(), "[]");  // no versions directory

  fs::create_directories(game / "versions/broken");
  EXPECT_EQ(goListInstalledVersions(), "null");  // a versions directory that lists nothing

  addVersion(game, "a<b", R"({"type":"release","releaseTime":"2020"})");
  addVersion(game, "b", R"({"type":"old_alpha"})");
  EXPECT_EQ(goListInstalledVersions(),
            R"([{"id":"a\u003cb","type":"release","releaseTime":"2020","loader":"Vanilla"},)"
            R"({"id":"b","type":"old_alpha","releaseTime":"","loader":"Vanilla"}])");

  test::TempDir other;
  test::spit(other / "versions", "not a directory");
  useGameDir(other.path());
  std::string answer = goListInstalledVersions();
  EXPECT_EQ(answer.rfind("{\"error\":\"open " + (other / "versions") + ": ", 0), 0u) << answer;
}

}  // namespace
}  // namespace jev
