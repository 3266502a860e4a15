#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "core/settings.h"
#include "platform/paths.h"
#include "support/mod_jars.h"
#include "support/scoped_env.h"
#include "support/test_host.h"
#include "ui/bindings.h"
#include "ui/bridge.h"

namespace jev {
namespace {

namespace fs = std::filesystem;
using test::modJar;
using test::slurp;
using test::spit;

// A launcher with its game directory beside it ("data"), isolation on, and a
// Fabric version holding a few mods, a pack and a world.
class ContentCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::overrideExecutablePathForTests(dir / "jev-launcher");
    Settings s = DefaultSettings();
    s.GameDir = "";
    s.DefaultIsolate = true;
    ASSERT_TRUE(SaveSettings(s).ok());
    id = test::installFabricVersion(dir / "data");
    game = dir / ("data/versions/" + id);
    spit(game + "/mods/sodium.jar", modJar("fabric"));
    spit(game + "/mods/jei.jar", modJar("forge"));
    spit(game + "/resourcepacks/Faithful.zip", "zip");
    spit(game + "/saves/New World/datapacks/terralith.zip", "zip");
    spit(dir / "data/mods/shared.jar", "shared");
    registerBindings(host);
    setBridgeHost(&host);
  }
  void TearDown() override {
    setBridgeHost(nullptr);
    platform::overrideExecutablePathForTests("");
  }
  std::string call(const std::string& name, const nlohmann::json& args) { return host.call(name, args.dump()); }
  nlohmann::json listing() {
    return nlohmann::json::parse(nlohmann::json::parse(call("goListContent", {id})).get<std::string>());
  }

  test::TempDir dir;
  test::ScopedEnv xdg{"XDG_DATA_HOME", dir / "xdg"};
  test::TestHost host;
  std::string id, game;
};

TEST_F(ContentCallsTest, ThePanelListsSwitchesAndDeletes) {
  nlohmann::json j = listing();
  ASSERT_EQ(j["mods"].size(), 2u) << j.dump();
  EXPECT_EQ(j["mods"][0]["file"], "jei.jar");
  EXPECT_EQ(j["mods"][0]["loader"], "Forge");
  EXPECT_EQ(j["mods"][0]["otherLoader"], true);
  EXPECT_EQ(j["mods"][1]["name"], "Sodium");
  EXPECT_EQ(j["resourcepacks"], nlohmann::json({"Faithful.zip"}));
  EXPECT_EQ(j["worlds"][0]["datapacks"], nlohmann::json({"terralith.zip"}));

  EXPECT_EQ(call("goSetModEnabled", {id, "jei.jar", 0}), "\"ok\"");
  EXPECT_TRUE(fs::exists(game + "/mods/jei.jar.disabled"));
  j = listing();
  EXPECT_EQ(j["mods"][0]["file"], "jei.jar.disabled");
  EXPECT_EQ(j["mods"][0]["enabled"], false);
  EXPECT_EQ(call("goSetModEnabled", {id, "jei.jar.disabled", 1}), "\"ok\"");
  EXPECT_TRUE(fs::exists(game + "/mods/jei.jar"));

  EXPECT_EQ(call("goDeleteContent", {id, "datapacks", "New World/terralith.zip"}), "\"ok\"");
  EXPECT_FALSE(fs::exists(game + "/saves/New World/datapacks/terralith.zip"));
  EXPECT_EQ(call("goDeleteContent", {id, "mods", "sodium.jar"}), "\"ok\"");
  EXPECT_EQ(listing()["mods"].size(), 1u);
}

TEST_F(ContentCallsTest, NothingOutsideTheVersionsFoldersIsTouched) {
  struct Case {
    std::string name;
    nlohmann::json args;
  } cases[] = {
      {"goDeleteContent", {id, "mods", "../../../mods/shared.jar"}},
      {"goDeleteContent", {id, "mods", "..\\..\\..\\mods\\shared.jar"}},
      {"goDeleteContent", {"..", "mods", "mods/shared.jar"}},
      {"goDeleteContent", {"../..", "mods", "shared.jar"}},
      {"goDeleteContent", {id, "datapacks", "../../mods/shared.jar"}},
      {"goDeleteContent", {id, "../../mods", "shared.jar"}},
      {"goSetModEnabled", {id, "../../../mods/shared.jar", 0}},
      {"goSetModEnabled", {"1.12.2", "shared.jar", 0}},
      {"goListContent", {"../.."}},
  };
  for (const auto& c : cases) {
    std::string r = nlohmann::json::parse(call(c.name, c.args)).get<std::string>();
    EXPECT_TRUE(nlohmann::json::parse(r).contains("error")) << c.name << c.args.dump() << " " << r;
  }
  EXPECT_EQ(slurp(dir / "data/mods/shared.jar"), "shared");
  EXPECT_FALSE(fs::exists(dir / "data/mods/shared.jar.disabled"));
}

TEST_F(ContentCallsTest, WithoutIsolationTheSharedFoldersAreTheVersions) {
  Settings s = LoadSettings();
  s.DefaultIsolate = false;
  ASSERT_TRUE(SaveSettings(s).ok());
  nlohmann::json j = listing();
  ASSERT_EQ(j["mods"].size(), 1u);
  EXPECT_EQ(j["mods"][0]["file"], "shared.jar");
  EXPECT_EQ(j["mods"][0]["name"], "");
  EXPECT_EQ(call("goSetModEnabled", {id, "shared.jar", 0}), "\"ok\"");
  EXPECT_EQ(slurp(dir / "data/mods/shared.jar.disabled"), "shared");
}

}  // namespace
}  // namespace jev
