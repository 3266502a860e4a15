// A mod downloaded for a version brings its required dependencies in the same
// job: through goDownloadResource as the page calls it, against the community
// fakes, into an isolated Fabric 1.21.1 version.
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
using nlohmann::json;
using test::slurp;
using test::spit;

// The id is also used as the version number, and the file is named id + ".jar" under a URL built
// from the project and the id.
test::FakeModrinthVersion version(const std::string& project, const std::string& id, const std::string& name,
                                  std::vector<std::string> games, std::vector<std::string> loaders,
                                  std::vector<std::pair<std::string, std::string>> deps = {}) {
  std::string file = id + ".jar";
  return {id,
          name,
          id,
          "release",
          std::move(games),
          std::move(loaders),
          test::makeFakeFile("https://cdn.modrinth.com/data/" + project + "/versions/" + id + "/" + file, file, 2048),
          std::move(deps)};
}

test::FakeModrinthProject project(const std::string& id, const std::string& title,
                                  std::vector<test::FakeModrinthVersion> versions) {
  // The id fills both identifying fields, and the description is the title followed by a period.
  test::FakeModrinthProject p{id, id, title, title + ".", "mod", "someone", "", 1000};
  p.versions = std::move(versions);
  return p;
}

// The mod the player downloads requires Fabric API (held under another name,
// known by its hash), Lib A (whose newest file is for Forge; its Fabric file
// requires Lib B, which requires the mod itself), Old Lib (1.20.1 only), Balm
// on CurseForge and Named Lib (a file of that name is there); Opt Lib is only
// optional.
test::CommunityCatalog dependencyCatalog() {
  test::CommunityCatalog c;
  const std::vector<std::string> game = {"1.21.1"}, fabric = {"fabric", "quilt"};
  // "cf-531761" names the CurseForge mod whose id is 531761, that is Balm below. "Incompat" has no
  // project in the catalog at all. Being incompatible, it must never be looked up.
  c.modrinth.push_back(project("MainMod1", "Main Mod",
                               {version("MainMod1", "main-2.0", "Main Mod 2.0", game, fabric,
                                        {{"P7dR8mSH", "required"},
                                         {"LibAaaaa", "required"},
                                         {"OldLibbb", "required"},
                                         {"cf-531761", "required"},
                                         {"NamedLib", "required"},
                                         {"OptLibbb", "optional"},
                                         {"Incompat", "incompatible"}})}));
  c.modrinth.push_back(
      project("P7dR8mSH", "Fabric API", {version("P7dR8mSH", "fabric-api-0.110", "Fabric API", game, {"fabric"})}));
  // The Forge file comes first, so file("LibAaaaa") returns it. The expected pick is versions[1],
  // the newest Fabric file, not lib-a-2.
  c.modrinth.push_back(project("LibAaaaa", "Lib A",
                               {version("LibAaaaa", "lib-a-3-forge", "Lib A 3 Forge", game, {"forge"}),
                                version("LibAaaaa", "lib-a-3", "Lib A 3", game, {"fabric"}, {{"LibBbbbb", "required"}}),
                                version("LibAaaaa", "lib-a-2", "Lib A 2", game, {"fabric"})}));
  c.modrinth.push_back(project(
      "LibBbbbb", "Lib B", {version("LibBbbbb", "lib-b-1", "Lib B 1", game, {"fabric"}, {{"MainMod1", "required"}})}));
  c.modrinth.push_back(
      project("OldLibbb", "Old Lib", {version("OldLibbb", "old-lib-1", "Old Lib 1", {"1.20.1"}, {"fabric"})}));
  c.modrinth.push_back(
      project("NamedLib", "Named Lib", {version("NamedLib", "named-lib-1", "Named Lib 1", game, {"fabric"})}));
  c.modrinth.push_back(
      project("OptLibbb", "Opt Lib", {version("OptLibbb", "opt-lib-1", "Opt Lib 1", game, {"fabric"})}));
  test::FakeCurseForgeMod balm{531761, 6, "Balm", "balm", "Abstraction layer.", "", 1000, {}, {}};
  test::FakeCurseForgeFile file{5500001, "balm-fabric-1.21.1-21.0.20.jar", 1, {"1.21.1", "Fabric"}, {}, true, {}};
  file.file = test::makeFakeFile("https://edge.forgecdn.net/files/5500/1/balm-fabric-1.21.1-21.0.20.jar",
                                 "balm-fabric-1.21.1-21.0.20.jar", 2048);
  balm.files.push_back(file);
  c.curseforge.push_back(balm);
  return c;
}

class ModDependencies : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::overrideExecutablePathForTests(dir / "jev-launcher");
    Settings s = DefaultSettings();
    s.GameDir = "";
    s.DefaultIsolate = true;
    ASSERT_TRUE(SaveSettings(s).ok());
    id = test::installFabricVersion(dir / "data");
    mods = dir / ("data/versions/" + id + "/mods");
    // The disabled, renamed file holds Fabric API's exact bytes, so only a hash lookup can
    // recognise it. named-lib-1.jar holds other bytes, so it can only match by file name.
    spit(mods + "/fabric-api-renamed.jar.disabled", file("P7dR8mSH").bytes);
    spit(mods + "/named-lib-1.jar", "an older build under the same name");
    test::serveCommunity(fakes, catalog);
    // Bindings are registered before the host is handed to the bridge. TearDown clears the bridge
    // host and the path override in the opposite order.
    registerBindings(host);
    setBridgeHost(&host);
  }
  void TearDown() override {
    setBridgeHost(nullptr);
    platform::overrideExecutablePathForTests("");
  }
  // Returns the file of the project's first listed version, which for Lib A is the Forge file.
  const test::FakeFile& file(const std::string& project) { return catalog.project(project)->versions.front().file; }

  // Downloads the main mod as the page does (its required project ids as a
  // JSON list) and returns the job's outcome.
  json download(const std::string& job) {
    const test::FakeFile& f = file("MainMod1");
    json required = {"P7dR8mSH", "LibAaaaa", "OldLibbb", "cf-531761", "NamedLib"};
    // Only scripts issued after this call count as the job's completion, so completions from
    // earlier calls are ignored.
    size_t before = host.scripts().size();
    EXPECT_EQ(
        host.call("goDownloadResource", json({f.url, f.filename, "mod", f.sha1, id, job, "", required.dump()}).dump()),
        "\"ok\"");
    const std::string done = "window.onDone && window.onDone(" + jsonString(job) + ")";
    EXPECT_TRUE(host.waitFor([&](const std::vector<std::string>& s) {
      return std::find(s.begin() + static_cast<long>(before), s.end(), done) != s.end();
    }));
    const std::string prefix = "window.onOutcome && window.onOutcome(";
    // The outcome payload sits between the prefix and the trailing ")". The search covers every
    // script, not only those after `before`, so each test uses a fresh job id. If no outcome for
    // the job is found, a null json is returned.
    for (const std::string& s : host.scripts())
      if (s.rfind(prefix, 0) == 0) {
        json o = json::parse(s.substr(prefix.size(), s.size() - prefix.size() - 1));
        if (o["job"] == job) return o;
      }
    return json();
  }
  int fetched(const std::string& path) {
    int n = 0;
    // Counts by exact path, whatever the host or method.
    for (const test::FakeRequest& r : fakes.requests()) n += r.path == path;
    return n;
  }

  // The declaration order matters: xdg's initializer reads dir, and SetUp uses catalog and fakes,
  // all of which are constructed before host.
  test::TempDir dir;
  test::ScopedEnv xdg{"XDG_DATA_HOME", dir / "xdg"};
  test::CommunityCatalog catalog = dependencyCatalog();
  test::FakeServices fakes;
  test::TestHost host;
  std::string id, mods;
};

TEST_F(ModDependencies, TheMissingOnesComeInTheSameJobTheHeldAndUnfittingOnesAreNamed) {
  json out = download("dl-1");
  EXPECT_EQ(out["ok"], true) << out.dump();
  // main-2.0.jar is also listed as held, because Lib B requires the main mod, which was just
  // downloaded in the same job. Old Lib has only a 1.20.1 file, so it is named as uninstalled.
  // Balm comes through CurseForge.
  EXPECT_EQ(out["message"],
            "下载完成 ✔ main-2.0.jar"
            "；已下载前置: lib-a-3.jar、balm-fabric-1.21.1-21.0.20.jar、lib-b-1.jar"
            "；已有前置: fabric-api-renamed.jar.disabled、named-lib-1.jar、main-2.0.jar"
            "；未安装的前置: Old Lib 1: 没有适合 1.21.1 fabric 的文件");
  const test::FakeFile& balm = catalog.curseforge[0].files[0].file;
  for (const test::FakeFile* f :
       {&file("MainMod1"), &catalog.project("LibAaaaa")->versions[1].file, &file("LibBbbbb"), &balm})
    EXPECT_EQ(slurp(mods + "/" + f->filename), f->bytes) << f->filename;
  for (const char* absent :
       {"lib-a-3-forge.jar", "lib-a-2.jar", "old-lib-1.jar", "opt-lib-1.jar", "fabric-api-0.110.jar"})
    EXPECT_FALSE(fs::exists(mods + "/" + absent)) << absent;
  // The held file of the same name is left untouched instead of being replaced.
  EXPECT_EQ(slurp(mods + "/named-lib-1.jar"), "an older build under the same name");
  EXPECT_FALSE(fs::exists(dir / "data/mods")) << "the isolated version's own folder only";
  EXPECT_EQ(fetched("/v2/project/OptLibbb/version") + fetched("/v2/project/Incompat/version") +
                fetched("/v2/project/P7dR8mSH/version"),
            0)
      << "optional, incompatible and held projects are not looked up";
  // Both held files are identified through a single hash request for the whole folder.
  EXPECT_EQ(fetched("/v2/version_files"), 1) << "one hash lookup of the folder";
}

TEST_F(ModDependencies, ADependencyThatFailsVerificationFailsTheJobAndIsNotKept) {
  // Only the CurseForge file host serves wrong bytes, so Balm alone fails verification. The job is
  // reported as incomplete, the Balm file is not kept, and the main mod stays in place.
  fakes.fault("edge.forgecdn.net", test::Fault::WrongBytes);
  json out = download("dl-2");
  EXPECT_EQ(out["ok"], false) << out.dump();
  std::string message = out["message"];
  EXPECT_EQ(message.rfind("下载未全部完成 ✘ main-2.0.jar；已下载前置: lib-a-3.jar、lib-b-1.jar；", 0), 0u) << message;
  EXPECT_NE(message.find("；前置下载失败: balm-fabric-1.21.1-21.0.20.jar: "), std::string::npos) << message;
  EXPECT_FALSE(fs::exists(mods + "/balm-fabric-1.21.1-21.0.20.jar"));
  EXPECT_TRUE(fs::exists(mods + "/main-2.0.jar"));
}

TEST_F(ModDependencies, ABadListOrAHostileProjectIdFetchesNothingOfIt) {
  const test::FakeFile& f = file("OptLibbb");
  struct Case {
    std::string required, message;
  } cases[] = {
      {R"({"P7dR8mSH": 1})", "下载失败: 无效的前置模组列表"},
      {R"(["../../v2/search"])", "下载完成 ✔ opt-lib-1.jar；未安装的前置: ../../v2/search: 无效的项目 ID"},
      {R"(["cf-12a"])", "下载完成 ✔ opt-lib-1.jar；未安装的前置: cf-12a: 无效的项目 ID"},
  };
  for (const Case& c : cases) {
    // Removed before each case, so every case downloads the file again instead of finding it
    // already held.
    fs::remove(mods + "/opt-lib-1.jar");
    size_t before = host.scripts().size();
    host.call("goDownloadResource", json({f.url, f.filename, "mod", f.sha1, id, "dl-3", "", c.required}).dump());
    const std::string done = "window.onDone && window.onDone(\"dl-3\")";
    ASSERT_TRUE(host.waitFor([&](const std::vector<std::string>& s) {
      return std::find(s.begin() + static_cast<long>(before), s.end(), done) != s.end();
    }));
    // All cases reuse "dl-3", so only scripts after `before` are scanned, and the last outcome
    // among them is taken.
    std::string outcome;
    for (size_t i = before; i < host.scripts().size(); i++)
      if (host.scripts()[i].rfind("window.onOutcome", 0) == 0) outcome = host.scripts()[i];
    // The expected text is matched in its JSON-escaped form, as it appears inside the script.
    EXPECT_NE(outcome.find(jsonString(c.message)), std::string::npos) << c.required << " " << outcome;
  }
  // No case may cause any project lookup, including ids built to reach other API paths.
  for (const test::FakeRequest& r : fakes.requests())
    EXPECT_EQ(r.path.find("/v2/project/"), std::string::npos) << r.path;
}

}  // namespace
}  // namespace jev
