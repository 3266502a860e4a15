// Modpacks installed the way the page asks for them: packs the tests build in
// both formats, their files from the local community fakes, the loader from
// the fake loader services, and the version they become listed and started.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "core/hash.h"
#include "core/sha512.h"
#include "core/settings.h"
#include "fakes/community_fakes.h"
#include "fakes/fake_services.h"
#include "fakes/loader_fakes.h"
#include "support/game_world.h"
#include "support/scoped_env.h"
#include "support/test_host.h"
#include "support/world_suite.h"
#include "ui/app_state.h"
#include "ui/bindings.h"
#include "ui/bridge.h"

namespace jev {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::slurp;
using test::spit;

// Hex SHA-1 of the given bytes, so an index's sha1 field matches what the fakes serve for that
// file.
std::string sha1Of(const std::string& bytes) {
  Sha1 h;
  h.update(bytes.data(), bytes.size());
  return h.hex();
}

// The bytes a pack's file stands for, the same for the same path.
std::string fileBytes(const std::string& path) { return test::fakeFileBytes(path, 3000 + path.size() * 10); }

// Each test runs against a world serving 1.20.1 and 1.21.1, plus the fake loader services and the
// community fakes, with the game directory inside the test's own temp folder. Every page function
// is reached through host_, and the page's events come back there too.
class Modpacks : public test::WorldSuite {
 protected:
  // Opened once for the whole suite; the packs below name only these two game versions.
  static void SetUpTestSuite() { openWorld({"1.20.1", "1.21.1"}); }

  void SetUp() override {
    WorldSuite::SetUp();
    // When the base suite skips (for example when its world could not be opened), nothing below
    // runs, so fakes_ and world_ are not touched.
    if (IsSkipped()) return;
    test::addLoaderServices(*fakes_, {"1.20.1", "1.21.1"});
    catalog_ = test::sampleCatalog();
    // Every CurseForge file except id 5200002 is marked as in the batch; the CurseForge test
    // relies on the mirror's batch missing that one file to force a single-file lookup for it.
    for (auto& m : catalog_.curseforge)
      for (auto& f : m.files) f.inBatch = f.id != 5200002;  // the mirror's batch lacks one file
    test::serveCommunity(*fakes_, catalog_);
    // TMPDIR is pointed inside dir_, so the installer's temporary files sit under the folder that
    // filesNamed searches; tmp_ puts TMPDIR back when it is destroyed.
    fs::create_directories(dir_ / "tmp");
    tmp_ = std::make_unique<test::ScopedEnv>("TMPDIR", dir_ / "tmp");
    game_ = dir_ / "game";
    // A copy of the defaults whose GameDir is game_, so a pack installs into
    // game_/versions/<name>.
    auto settings = std::make_shared<Settings>(DefaultSettings());
    settings->GameDir = game_;
    {
      // The shared state is changed under its mutex; the version list is filled with the world's
      // entries.
      AppState& st = appState();
      std::lock_guard lock(st.mu);
      st.settings = settings;
      st.versions = std::make_shared<std::vector<VersionEntry>>(world_->entries());
    }
    // The bindings make goInstallModpack and the other page functions callable through host_; the
    // bridge host is how onDone and onOutcome scripts reach host_.scripts().
    registerBindings(host_);
    setBridgeHost(&host_);
  }

  // The bridge is cleared first, so no late event is sent to a host that is about to be destroyed.
  // The shared settings are then reset and the version list set to an empty vector, not null, so
  // the next test starts clean.
  void TearDown() override {
    setBridgeHost(nullptr);
    AppState& st = appState();
    std::lock_guard lock(st.mu);
    st.settings.reset();
    st.versions = std::make_shared<std::vector<VersionEntry>>();
  }

  // The index of tests/data with its files' hashes and sizes filled in from
  // the bytes served for them (their first address), then `change`d.
  json modrinthIndex(const std::function<void(json&)>& change = nullptr) {
    json index = json::parse(slurp(test::testData("modpacks/modrinth.index.json")));
    for (json& f : index["files"]) {
      const std::string bytes = fileBytes(f["path"]);
      f["hashes"]["sha1"] = sha1Of(bytes);
      if (f["hashes"].contains("sha512")) {
        spit(dir_ / "tmp/hash", bytes);
        // fileSha512 works on a file, so the bytes are first written to tmp/hash and its result is
        // dereferenced.
        f["hashes"]["sha512"] = *fileSha512(dir_ / "tmp/hash");
      }
      f["fileSize"] = bytes.size();
      const std::string url = f["downloads"][0];
      const std::string rest = url.substr(std::string("https://").size());
      std::string served = rest.substr(rest.find('/'));  // the fakes match decoded paths
      // Only %20 is decoded; each occurrence becomes a space, and other escapes stay as they are.
      for (size_t at; (at = served.find("%20")) != std::string::npos;) served.replace(at, 3, " ");
      fakes_->serve(rest.substr(0, rest.find('/')), served, bytes);
    }
    // The change runs after the true hashes and sizes are filled in, so the damaged cases can
    // overwrite them. A file the change removes is still served.
    if (change) change(index);
    return index;
  }

  // A pack file of `index` (at "modrinth.index.json" or "manifest.json") and `extra` entries.
  std::string pack(const std::string& name, const std::string& indexName, const json& index,
                   std::vector<std::pair<std::string, std::string>> extra = {},
                   const std::vector<std::string>& links = {}) {
    // The index goes in as the zip's first entry. The paths in links are passed to zipBytes as
    // links; the hostile case uses this to make an override that is a link.
    extra.insert(extra.begin(), {indexName, index.dump(2)});
    const std::string path = dir_ / name;
    spit(path, test::zipBytes(extra, links));
    return path;
  }

  // The host returns a JSON string whose value is itself JSON text, so the result is parsed twice.
  json call(const std::string& name, const json& args) {
    return json::parse(json::parse(host_.call(name, args.dump())).get<std::string>());
  }

  // Runs one job through `fn` as the page does; its outcome event.
  json job(const std::string& fn, json cfg) {
    const std::string name = "job-" + std::to_string(++jobs_);
    cfg["job"] = name;
    const std::string done = "onDone(\"" + name + "\")";
    auto finished = [&](const std::vector<std::string>& scripts) {
      return std::any_of(scripts.begin(), scripts.end(),
                         [&](const std::string& s) { return s.find(done) != std::string::npos; });
    };
    EXPECT_EQ(host_.call(fn, json::array({cfg.dump()}).dump()), "\"ok\"");
    EXPECT_TRUE(host_.waitFor(finished, 240)) << cfg.dump();
    host_.drain();
    for (const std::string& s : host_.scripts()) {
      size_t at = s.find("onOutcome(");
      // The closing quote in the pattern keeps job-1 from matching the outcome of job-12.
      if (at == std::string::npos || s.find("\"job\":\"" + name + "\"") == std::string::npos) continue;
      size_t open = at + std::string("onOutcome(").size();
      return json::parse(s.substr(open, s.rfind(')') - open));
    }
    ADD_FAILURE() << "no outcome for " << cfg.dump();
    return json::object();
  }

  json install(const std::string& source, json extra = json::object()) {
    extra["source"] = source;
    // The machine's Java 17 is used unless a case passes its own javaPath.
    if (!extra.contains("javaPath")) extra["javaPath"] = test::machineJava17();
    return job("goInstallModpack", extra);
  }

  std::map<std::string, std::string> listed() {
    std::map<std::string, std::string> out;
    // Keyed by version id, for example "Test Adventures" -> "Fabric 0.15.11 1.20.1". Looking up an
    // id that is not listed gives an empty string.
    json list = json::parse(json::parse(host_.call("goListInstalledVersions", "[]")).get<std::string>());
    for (const json& v : list) {
      out[v["id"]] = v["loader"].get<std::string>() + " " + v["loaderVersion"].get<std::string>() + " " +
                     v["gameVersion"].get<std::string>();
    }
    return out;
  }

  // Every file under the test's directory whose name contains `word`.
  std::vector<std::string> filesNamed(const std::string& word) {
    std::vector<std::string> out;
    // This walks the whole test folder: the game directory, the temp folder and the pack files
    // alike.
    for (const auto& e : fs::recursive_directory_iterator(dir_.path()))
      if (e.path().filename().string().find(word) != std::string::npos) out.push_back(e.path());
    return out;
  }

  test::TempDir dir_;
  // Kept alive until the fixture is destroyed, so TMPDIR stays redirected for the whole test.
  std::unique_ptr<test::ScopedEnv> tmp_;
  std::string game_;
  test::CommunityCatalog catalog_;
  test::TestHost host_;
  // Counts jobs across one test, so each job name is unique.
  int jobs_ = 0;
};

// A Fabric .mrpack read, installed with an optional file left out, listed
// with its loader, started in its own folder; installed again as a newer
// release it updates in place and the player's worlds, options and
// screenshots stay.
TEST_F(Modpacks, ModrinthPackInstallsStartsAndUpdatesInPlace) {
  // client-overrides are written over overrides, so sodium.toml ends up as "client wins".
  // old-only.toml exists only to be removed by the update later.
  const std::string path = pack("adventures.mrpack", "modrinth.index.json", modrinthIndex(),
                                {{"overrides/config/sodium.toml", "from overrides"},
                                 {"client-overrides/config/sodium.toml", "client wins"},
                                 {"overrides/options.txt", "pack options"},
                                 {"overrides/config/old-only.toml", "dropped later"}});
  json read = call("goReadModpack", json::array({path}));
  EXPECT_EQ(read["name"], "Test Adventures");
  EXPECT_EQ(read["gameVersion"], "1.20.1");
  EXPECT_EQ(read["loader"].get<std::string>() + " " + read["loaderVersion"].get<std::string>(), "Fabric 0.15.11");
  EXPECT_EQ(read["files"], 4);
  // Of the four files, one is server-only, and it is counted here as unsupported.
  EXPECT_EQ(read["unsupported"], 1);
  EXPECT_EQ(read["optional"], json::array({"mods/sodium-extra-0.5.1+mc1.20.1.jar"}));
  EXPECT_EQ(read["versionName"], "Test Adventures");

  json out = install(path, {{"optional", {"mods/sodium-extra-0.5.1+mc1.20.1.jar"}}});
  ASSERT_TRUE(out["ok"].get<bool>()) << out.dump();
  EXPECT_EQ(out["version"], "Test Adventures");
  EXPECT_EQ(out["kind"], "modpack");
  const std::string message = out["message"];
  // Two downloads: the four files, minus the server-only one, minus the optional one that was not
  // chosen.
  EXPECT_NE(message.find("下载 2 个文件"), std::string::npos) << message;
  EXPECT_NE(message.find("mods/server-only-utils-1.0.jar（不用于客户端）"), std::string::npos) << message;
  EXPECT_NE(message.find("mods/sodium-extra-0.5.1+mc1.20.1.jar（可选文件，未选择）"), std::string::npos) << message;

  const std::string own = game_ + "/versions/Test Adventures";
  EXPECT_EQ(slurp(own + "/mods/sodium-fabric-0.5.8+mc1.20.1.jar"), fileBytes("mods/sodium-fabric-0.5.8+mc1.20.1.jar"));
  EXPECT_EQ(slurp(own + "/resourcepacks/Faithful 32x - 1.20.1.zip"),
            fileBytes("resourcepacks/Faithful 32x - 1.20.1.zip"));
  EXPECT_FALSE(fs::exists(own + "/mods/sodium-extra-0.5.1+mc1.20.1.jar"));
  EXPECT_FALSE(fs::exists(own + "/mods/server-only-utils-1.0.jar"));
  // fabric-api is not added beyond the mods the pack lists.
  EXPECT_FALSE(fs::exists(own + "/mods/fabric-api-0.92.2+1.20.1.jar"));  // the pack names its own mods
  EXPECT_EQ(slurp(own + "/config/sodium.toml"), "client wins");

  EXPECT_EQ(listed()["Test Adventures"], "Fabric 0.15.11 1.20.1");
  // Started as the page starts any installed version, even with isolation off.
  json started = job("goStartGame", {{"version", "Test Adventures"},
                                     {"loader", "Fabric"},
                                     {"isolate", false},
                                     {"gameDir", game_},
                                     {"player", "Steve"}});
  ASSERT_TRUE(started["ok"].get<bool>()) << started.dump();
  test::FakeGameRun run;
  // With isolation off, the game still runs in the version's own folder, where the fake game
  // writes the loader's entry class.
  ASSERT_TRUE(test::waitForFakeGame(own, run));
  EXPECT_EQ(slurp(own + "/fake-loader-entry.txt"), "net.fabricmc.loader.impl.launch.knot.KnotClient");

  // The player plays; then a newer release of the pack without the resource pack.
  spit(own + "/saves/World/level.dat", "my world");
  spit(own + "/screenshots/2024-06-01.png", "shot");
  spit(own + "/options.txt", "my options");
  const std::string newer = pack("adventures-2.mrpack", "modrinth.index.json", modrinthIndex([](json& j) {
                                   j["versionId"] = "2.2.0";
                                   // This drops the index's fourth entry; the update below expects
                                   // the resource pack to be removed.
                                   j["files"].erase(3);
                                 }),
                                 {{"overrides/config/sodium.toml", "newer"},
                                  {"overrides/options.txt", "pack options"},
                                  {"overrides/saves/World/level.dat", "pack world"}});
  json again = install(newer);
  ASSERT_TRUE(again["ok"].get<bool>()) << again.dump();
  EXPECT_EQ(again["version"], "Test Adventures");
  EXPECT_FALSE(fs::exists(own + "/resourcepacks/Faithful 32x - 1.20.1.zip"));
  // old-only.toml came only from the old pack's overrides, and it goes away with them.
  EXPECT_FALSE(fs::exists(own + "/config/old-only.toml"));
  EXPECT_EQ(slurp(own + "/config/sodium.toml"), "newer");
  EXPECT_EQ(slurp(own + "/saves/World/level.dat"), "my world");
  EXPECT_EQ(slurp(own + "/options.txt"), "my options");
  EXPECT_EQ(slurp(own + "/screenshots/2024-06-01.png"), "shot");
  EXPECT_TRUE(fs::exists(own + "/mods/sodium-fabric-0.5.8+mc1.20.1.jar"));

  // Another pack may not take over the version; under a name of the player's it installs beside it.
  const std::string other =
      pack("other.mrpack", "modrinth.index.json", modrinthIndex([](json& j) { j["name"] = "Other Pack"; }));
  // A different pack may not install under an existing version's name; the message asks for
  // another name.
  json taken = install(other, {{"name", "Test Adventures"}});
  EXPECT_FALSE(taken["ok"].get<bool>());
  EXPECT_NE(taken["message"].get<std::string>().find("请换一个名称"), std::string::npos) << taken.dump();
  json renamed = install(other, {{"name", "我的整合包"}});
  ASSERT_TRUE(renamed["ok"].get<bool>()) << renamed.dump();
  EXPECT_EQ(renamed["version"], "我的整合包");
  EXPECT_EQ(listed()["我的整合包"], "Fabric 0.15.11 1.20.1");
}

// A version exported as .mrpack: the file Modrinth knows by its SHA-1 is
// listed with its address (one batched lookup), the rest travels in the
// pack; installed again, the pack gives the same files.
TEST_F(Modpacks, ExportedPackInstallsAgainToTheSameFiles) {
  json first = install(pack("adventures.mrpack", "modrinth.index.json", modrinthIndex(),
                            {{"overrides/config/sodium.toml", "from overrides"}}));
  ASSERT_TRUE(first["ok"].get<bool>()) << first.dump();
  const std::string own = game_ + "/versions/Test Adventures";
  // Placing this project version's file in mods gives the export exactly one file that the
  // Modrinth fake knows by its SHA-1.
  const test::FakeFile& api = catalog_.project("P7dR8mSH")->versions[0].file;
  spit(own + "/mods/" + api.filename, api.bytes);
  // A player config that is exported, a save outside the include list, and a link leading out of
  // the folder.
  spit(own + "/config/mine/settings.json", "{\"mine\":true}");
  spit(own + "/saves/World/level.dat", "not chosen");
  fs::create_symlink("/etc", own + "/config/outside");

  // The log is cleared, so the count below sees only the export's requests.
  fakes_->clearLog();
  const std::string exported = dir_ / "export/Test Adventures.mrpack";
  json out =
      job("goExportModpack",
          {{"version", "Test Adventures"}, {"path", exported}, {"include", {"mods", "config", "resourcepacks"}}});
  ASSERT_TRUE(out["ok"].get<bool>()) << out.dump();
  EXPECT_EQ(out["kind"], "export");
  // The five in-pack files are the ones compared after reinstalling; the link is not counted among
  // them.
  EXPECT_NE(out["message"].get<std::string>().find("1 个文件来自 Modrinth，5 个文件放入整合包"), std::string::npos)
      << out.dump();
  int lookups = 0;
  // One request to /v2/version_files means every hash went out in a single batch.
  for (const test::FakeRequest& r : fakes_->requests()) lookups += r.path == "/v2/version_files";
  EXPECT_EQ(lookups, 1);

  json read = call("goReadModpack", json::array({exported}));
  EXPECT_EQ(read["loader"].get<std::string>() + " " + read["loaderVersion"].get<std::string>() + " " +
                read["gameVersion"].get<std::string>(),
            "Fabric 0.15.11 1.20.1");
  json again = install(exported, {{"name", "Exported"}});
  ASSERT_TRUE(again["ok"].get<bool>()) << again.dump();
  const std::string copy = game_ + "/versions/Exported";
  for (const char* rel :
       {"mods/sodium-fabric-0.5.8+mc1.20.1.jar", "mods/sodium-extra-0.5.1+mc1.20.1.jar", "config/sodium.toml",
        "config/mine/settings.json", "resourcepacks/Faithful 32x - 1.20.1.zip"}) {
    EXPECT_EQ(slurp(copy + "/" + rel), slurp(own + "/" + rel)) << rel;
  }
  // In the copy, the Modrinth file is fetched again from its address and has the same bytes.
  EXPECT_EQ(slurp(copy + "/mods/" + api.filename), api.bytes);
  EXPECT_FALSE(fs::exists(copy + "/saves/World/level.dat"));
  // Neither the unchosen save nor the link is carried into the copy.
  EXPECT_FALSE(fs::exists(copy + "/config/outside"));
}

// Each loader a pack may name becomes the version's loader at the exact build asked for.
TEST_F(Modpacks, EachLoaderAtTheBuildThePackNames) {
  struct Case {
    std::string format, loaderKey, build, game, want;
  };
  // mrpack packs name a loader as a dependency key. CurseForge packs name it as the prefix plus
  // the build, for example "fabric-" + "0.15.10" gives "fabric-0.15.10".
  const std::vector<Case> cases = {
      {"mrpack", "quilt-loader", "0.26.4", "1.20.1", "Quilt 0.26.4 1.20.1"},
      {"mrpack", "forge", "47.2.0", "1.20.1", "Forge 47.2.0 1.20.1"},
      {"mrpack", "neoforge", "21.1.186", "1.21.1", "NeoForge 21.1.186 1.21.1"},
      {"curseforge", "fabric-", "0.15.10", "1.20.1", "Fabric 0.15.10 1.20.1"},
      {"curseforge", "neoforge-", "21.1.186", "1.21.1", "NeoForge 21.1.186 1.21.1"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Pack 1 to Pack 5 give each case its own version folder.
    const std::string name = "Pack " + std::to_string(++n);
    std::string path;
    if (c.format == "mrpack") {
      // A pack with no files, only an override, so that only the loader and the override are
      // tested.
      json index = {{"formatVersion", 1},     {"game", "minecraft"},
                    {"name", name},           {"versionId", "1.0"},
                    {"files", json::array()}, {"dependencies", {{"minecraft", c.game}, {c.loaderKey, c.build}}}};
      path = pack(name + ".mrpack", "modrinth.index.json", index, {{"overrides/config/x.toml", "x"}});
    } else {
      json manifest = json::parse(slurp(test::testData("modpacks/manifest.json")));
      manifest["name"] = name;
      manifest["minecraft"] = {{"version", c.game},
                               {"modLoaders", {{{"id", c.loaderKey + c.build}, {"primary", true}}}}};
      manifest["files"] = json::array();
      path = pack(name + ".zip", "manifest.json", manifest, {{"overrides/config/x.toml", "x"}});
    }
    json out = install(path);
    ASSERT_TRUE(out["ok"].get<bool>()) << c.want << out.dump();
    EXPECT_EQ(slurp(game_ + "/versions/" + name + "/config/x.toml"), "x");
    // want is the listed string: the loader, the exact build and the game version.
    EXPECT_EQ(listed()[name], c.want);
  }
}

// A CurseForge pack: file addresses and SHA-1s from the mirror (one batched
// lookup, the single-file form for the file it lacked); a file whose
// address the author withholds is named with its project page and fails
// the pack after everything else is in place.
TEST_F(Modpacks, CurseForgePackResolvesItsFilesThroughTheMirror) {
  json manifest = json::parse(slurp(test::testData("modpacks/manifest.json")));
  const std::string path = pack("curse.zip", "manifest.json", manifest, {{"overrides/config/jei.toml", "jei"}});
  // Cleared before reading, so the counts below cover both the read and the install.
  fakes_->clearLog();
  json read = call("goReadModpack", json::array({path}));
  EXPECT_EQ(read["format"], "curseforge");
  EXPECT_EQ(read["loader"].get<std::string>() + " " + read["loaderVersion"].get<std::string>(), "Forge 47.2.0");
  json out = install(path);
  ASSERT_TRUE(out["ok"].get<bool>()) << out.dump();
  const std::string own = game_ + "/versions/Curse Test Pack";
  // The first file of the first mod and the second file of the second mod are the ones the
  // manifest installs.
  for (const auto& [mod, file] : std::vector<std::pair<size_t, size_t>>{{0, 0}, {1, 1}}) {
    const test::FakeFile& f = catalog_.curseforge[mod].files[file].file;
    EXPECT_EQ(slurp(own + "/mods/" + f.filename), f.bytes) << f.filename;
  }
  EXPECT_EQ(slurp(own + "/config/jei.toml"), "jei");
  EXPECT_EQ(listed()["Curse Test Pack"], "Forge 47.2.0 1.20.1");
  int batches = 0, singles = 0;
  for (const test::FakeRequest& r : fakes_->requests()) {
    if (r.path == "/curseforge/v1/mods/files") {
      ++batches;
      // Each batch asks for both ids, including 5200002, which the mirror's batch leaves out.
      EXPECT_EQ(json::parse(r.body), json({{"fileIds", {5101366, 5200002}}}));
    }
    // A prefix test: single-file lookups for 5200002, with or without anything after the path.
    if (r.path.rfind("/curseforge/v1/mods/245755/files/5200002", 0) == 0) ++singles;
  }
  // One single-file lookup follows each batch, so there are two of each.
  EXPECT_EQ(batches, 2);  // reading the pack, then installing it
  EXPECT_EQ(singles, 2);

  manifest["name"] = "Curse Withheld";
  // A required file whose address is withheld. Its name and its project page, built from projectID
  // 263420, must appear in the failure.
  manifest["files"].push_back({{"projectID", 263420}, {"fileID", 5300001}, {"required", true}});
  json withheld = install(pack("withheld.zip", "manifest.json", manifest));
  EXPECT_FALSE(withheld["ok"].get<bool>());
  const std::string message = withheld["message"];
  EXPECT_NE(message.find("缺少 1 个"), std::string::npos) << message;
  EXPECT_NE(message.find("Xaeros_Minimap_24.2.0_Forge_1.20.jar: https://www.curseforge.com/projects/263420"),
            std::string::npos)
      << message;
  // The files that could be fetched are still in place when the pack fails.
  EXPECT_TRUE(fs::exists(game_ + "/versions/Curse Withheld/mods/jei-1.20.1-forge-15.3.0.4.jar"));
}

// A pack whose paths could leave its version folder writes nothing and says
// why; a file that fails its SHA-1 or SHA-512 fails the pack.
TEST_F(Modpacks, HostileAndDamagedPacksAreRefused) {
  struct Case {
    std::string what;
    std::function<void(json&)> change;
    std::vector<std::pair<std::string, std::string>> extra;
    std::vector<std::string> links;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"files[] climbing out", [](json& j) { j["files"][0]["path"] = "../../escape-a.jar"; }, {}, {}, "已拒绝"},
      {"files[] absolute", [&](json& j) { j["files"][0]["path"] = dir_ / "escape-b.jar"; }, {}, {}, "已拒绝"},
      {"files[] backslashes", [](json& j) { j["files"][0]["path"] = "mods\\..\\..\\escape-c.jar"; }, {}, {}, "已拒绝"},
      {"overrides climbing out", nullptr, {{"overrides/../../escape-d.txt", "x"}}, {}, "已拒绝"},
      {"client-overrides by drive", nullptr, {{"client-overrides/C:/escape-e.txt", "x"}}, {}, "已拒绝"},
      {"a link in overrides",
       nullptr,
       {{"overrides/mods/escape-f.jar", "/etc/passwd"}},
       {"overrides/mods/escape-f.jar"},
       "链接"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "Hostile " + std::to_string(++n);
    // The change is applied to a fully served index, so only the hostile part differs from a good
    // pack.
    json index = modrinthIndex(c.change);
    index["name"] = name;
    json out = install(pack("hostile" + std::to_string(n) + ".mrpack", "modrinth.index.json", index, c.extra, c.links));
    EXPECT_FALSE(out["ok"].get<bool>()) << c.what;
    EXPECT_NE(out["message"].get<std::string>().find(c.says), std::string::npos) << c.what << out.dump();
    // A refused pack leaves no version folder behind.
    EXPECT_FALSE(fs::exists(game_ + "/versions/" + name)) << c.what;
  }
  // No "escape" file exists anywhere under the test folder, not even outside the game directory.
  EXPECT_EQ(filesNamed("escape"), std::vector<std::string>{});

  struct Damage {
    std::string what, says;
    std::function<void(json&)> change;
  };
  const std::vector<Damage> damaged = {
      {"wrong SHA-1", "文件校验失败", [](json& j) { j["files"][0]["hashes"]["sha1"] = std::string(40, 'a'); }},
      {"wrong SHA-512", "SHA-512", [](json& j) { j["files"][0]["hashes"]["sha512"] = std::string(128, 'b'); }},
      {"wrong size", "大小", [](json& j) { j["files"][0]["fileSize"] = 5; }},
  };
  for (const Damage& d : damaged) {
    json index = modrinthIndex(d.change);
    index["name"] = "Damaged " + d.what;
    // The same pack path is written again for each case; the index name differs, so each case
    // installs a separate version.
    json out = install(pack("damaged.mrpack", "modrinth.index.json", index));
    EXPECT_FALSE(out["ok"].get<bool>()) << d.what;
    EXPECT_NE(out["message"].get<std::string>().find(d.says), std::string::npos) << d.what << out.dump();
    // No file of the damaged pack remains in place in the version's mods.
    EXPECT_FALSE(fs::exists(game_ + "/versions/Damaged " + d.what + "/mods/sodium-fabric-0.5.8+mc1.20.1.jar"));
  }
}

}  // namespace
}  // namespace jev
