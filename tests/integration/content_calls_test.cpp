#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "core/json.h"
#include "core/settings.h"
#include "fakes/community_fakes.h"
#include "fakes/fake_services.h"
#include "platform/paths.h"
#include "support/mod_jars.h"
#include "support/scoped_env.h"
#include "support/test_host.h"
#include "ui/bindings.h"
#include "ui/bridge.h"
#include "ui/job_events.h"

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

// Three Sodium files on the Modrinth fake, newest first: one for Forge only,
// then the newer and the installed Fabric ones; and the game's shared mods.
test::CommunityCatalog sodiumCatalog() {
  auto version = [](const std::string& id, const std::string& number, std::vector<std::string> loaders) {
    std::string name = "sodium-" + number + ".jar";
    return test::FakeModrinthVersion{
        id,
        number,
        number,
        "release",
        {"1.21.1"},
        loaders,
        test::makeFakeFile("https://cdn.modrinth.com/data/AANobbMI/versions/" + id + "/" + name, name, 4096)};
  };
  test::FakeModrinthProject sodium{"AANobbMI", "sodium", "Sodium", "Rendering.", "mod", "jellysquid3", "", 1000};
  sodium.versions = {version("v3", "0.6.1-forge", {"neoforge", "forge"}), version("v2", "0.6.0", {"fabric", "quilt"}),
                     version("v1", "0.5.11", {"fabric", "quilt"})};
  test::CommunityCatalog c;
  c.modrinth.push_back(sodium);
  return c;
}

class ModUpdatesTest : public ContentCallsTest {
 protected:
  void SetUp() override {
    ContentCallsTest::SetUp();
    test::serveCommunity(fakes, catalog);
    fs::remove(game + "/mods/sodium.jar");
    spit(game + "/mods/sodium-0.5.11.jar.disabled", installed().bytes);
  }
  const test::FakeFile& installed() { return catalog.modrinth[0].versions[2].file; }
  const test::FakeFile& newer() { return catalog.modrinth[0].versions[1].file; }

  // Calls `name` with `config` and returns the scripts pushed up to onDone(job).
  std::vector<std::string> job(const std::string& name, const nlohmann::json& config) {
    size_t before = host.scripts().size();
    EXPECT_EQ(call(name, {config.dump()}), "\"ok\"");
    std::string done = "window.onDone && window.onDone(" + jsonString(config["job"].get<std::string>()) + ")";
    EXPECT_TRUE(host.waitFor([&](const std::vector<std::string>& s) {
      return std::find(s.begin() + static_cast<long>(before), s.end(), done) != s.end();
    }));
    auto all = host.scripts();
    return {all.begin() + static_cast<long>(before), all.end()};
  }
  static std::string find(const std::vector<std::string>& scripts, const std::string& prefix) {
    for (const auto& s : scripts)
      if (s.rfind(prefix, 0) == 0) return s;
    return "";
  }

  test::CommunityCatalog catalog = sodiumCatalog();
  test::FakeServices fakes;
};

TEST_F(ModUpdatesTest, OneLookupFindsTheNewerFileForTheVersionsLoader) {
  auto pushed = job("goCheckModUpdates", {{"job", "check-1"}, {"version", id}});
  std::string event = find(pushed, "window.onModUpdates && window.onModUpdates(\"check-1\", ");
  ASSERT_FALSE(event.empty());
  nlohmann::json updates =
      nlohmann::json::parse(event.substr(event.find(", ") + 2, event.size() - event.find(", ") - 3));
  ASSERT_EQ(updates.size(), 1u) << updates.dump();
  EXPECT_EQ(updates[0]["file"], "sodium-0.5.11.jar.disabled");
  EXPECT_EQ(updates[0]["version"], "0.6.0");
  EXPECT_EQ(updates[0]["filename"], newer().filename);

  auto posts = fakes.requests();
  int lookups = 0;
  for (const auto& r : posts) {
    if (r.path != "/v2/version_files/update") continue;
    ++lookups;
    nlohmann::json body = nlohmann::json::parse(r.body);
    EXPECT_EQ(body["algorithm"], "sha1");
    EXPECT_EQ(body["loaders"], nlohmann::json({"fabric"}));
    EXPECT_EQ(body["game_versions"], nlohmann::json({"1.21.1"}));
    EXPECT_EQ(body["hashes"].size(), 2u) << "both mods, the switched-off one too";
  }
  EXPECT_EQ(lookups, 1);
}

TEST_F(ModUpdatesTest, AFailedVerificationKeepsTheOldFileAndAGoodOneReplacesIt) {
  const std::string old = game + "/mods/sodium-0.5.11.jar.disabled";
  const std::string fresh = game + "/mods/" + newer().filename + ".disabled";
  nlohmann::json config = {{"job", "update-1"}, {"version", id}, {"files", {"sodium-0.5.11.jar.disabled"}}};

  fakes.fault("cdn.modrinth.com", test::Fault::WrongBytes);
  auto failed = job("goUpdateMods", config);
  EXPECT_EQ(slurp(old), installed().bytes);
  EXPECT_FALSE(fs::exists(fresh));
  std::string outcome = find(failed, "window.onOutcome && window.onOutcome(");
  EXPECT_NE(outcome.find("\"kind\":\"update\""), std::string::npos) << outcome;
  EXPECT_NE(outcome.find("\"ok\":false"), std::string::npos) << outcome;
  EXPECT_NE(outcome.find("1 个失败（旧文件已保留）"), std::string::npos) << outcome;

  fakes.clearFaults();
  auto done = job("goUpdateMods", config);
  EXPECT_FALSE(fs::exists(old));
  EXPECT_EQ(slurp(fresh), newer().bytes) << "still switched off, as the old one was";
  JobOutcome ok{"update-1", "update", id, true, "已更新 1 个模组", ""};
  EXPECT_EQ(find(done, "window.onOutcome && window.onOutcome("),
            "window.onOutcome && window.onOutcome(" + outcomeJSON(ok) + ")");

  // nothing newer any more
  auto again = job("goCheckModUpdates", {{"job", "check-2"}, {"version", id}});
  EXPECT_EQ(find(again, "window.onModUpdates"), "window.onModUpdates && window.onModUpdates(\"check-2\", [])");
}

TEST_F(ModUpdatesTest, DownloadsNameTheirJobAndADataPackGoesIntoTheWorld) {
  const test::FakeFile& f = newer();
  auto download = [&](const nlohmann::json& args) {
    size_t before = host.scripts().size();
    EXPECT_EQ(call("goDownloadResource", args), "\"ok\"");
    std::string done = "window.onDone && window.onDone(" + jsonString(args[5].get<std::string>()) + ")";
    EXPECT_TRUE(host.waitFor([&](const std::vector<std::string>& s) {
      return std::find(s.begin() + static_cast<long>(before), s.end(), done) != s.end();
    }));
    auto all = host.scripts();
    return std::vector<std::string>(all.begin() + static_cast<long>(before), all.end());
  };
  auto pushed = download({f.url, f.filename, "datapack", f.sha1, id, "dl-7", "New World"});
  EXPECT_EQ(slurp(game + "/saves/New World/datapacks/" + f.filename), f.bytes);
  EXPECT_EQ(
      find(pushed, "window.onProgress && window.onProgress(100, " + jsonString(f.filename) + ", \"dl-7\")").empty(),
      false);
  EXPECT_EQ(find(pushed, "window.onDone && window.onDone()"), "") << "the other jobs keep running";
  JobOutcome ok{"dl-7", "download", f.filename, true, "下载完成 ✔ " + f.filename, ""};
  EXPECT_EQ(find(pushed, "window.onOutcome"), "window.onOutcome && window.onOutcome(" + outcomeJSON(ok) + ")");

  // a world that is not there, or a name that climbs out, saves nothing
  for (std::string world : {"Missing", "..", "../../..", "New World/../.."}) {
    auto refused = download({f.url, "x.zip", "datapack", f.sha1, id, "dl-8", world});
    EXPECT_NE(find(refused, "window.onOutcome").find("\"ok\":false"), std::string::npos) << world;
  }
  EXPECT_FALSE(fs::exists(dir / "data/x.zip"));
  EXPECT_FALSE(fs::exists(dir / "data/downloads/x.zip"));
}

}  // namespace
}  // namespace jev
