// Mod loaders against the fake loader services: Fabric profile and Fabric API,
// Forge and NeoForge installers run as real Java processes, and games started
// through the loaders' entry classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "core/fabric.h"
#include "core/forge.h"
#include "core/http.h"
#include "core/installed.h"
#include "core/java.h"
#include "core/start_game.h"
#include "core/version.h"
#include "fakes/fake_services.h"
#include "fakes/loader_fakes.h"
#include "support/game_world.h"
#include "support/world_suite.h"
#include "support/net_helpers.h"
#include "support/recorded_report.h"
#include "support/scoped_env.h"
#include "support/test_host.h"
#include "ui/app_state.h"
#include "ui/bindings.h"
#include "ui/bridge.h"

namespace jev {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::FakeGameRun;
using test::GameWorld;
using test::RecordedReport;
using test::ScopedEnv;
using test::slurp;
using test::TempDir;

std::vector<std::string> libraryNames(const VersionDetail& d) {
  std::vector<std::string> out;
  for (const Library& l : d.Libraries) out.push_back(l.Name);
  return out;
}

std::vector<std::string> installerTemps(const std::string& tmp) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(tmp)) {
    std::string n = e.path().filename().string();
    if (n.find("installer") != std::string::npos) out.push_back(n);
  }
  return out;
}

class Loaders : public test::WorldSuite {
 protected:
  static void SetUpTestSuite() { openWorld({"1.20.1", "1.12.2", "1.21.1"}); }

  void SetUp() override {
    WorldSuite::SetUp();
    if (IsSkipped()) return;
    test::addLoaderServices(*fakes_, {"1.20.1", "1.12.2", "1.21.1"});
    fs::create_directories(dir_ / "tmp");
    tmp_ = std::make_unique<ScopedEnv>("TMPDIR", dir_ / "tmp");
  }

  VersionEntry entry(const std::string& id) {
    for (const VersionEntry& e : world_->entries()) {
      if (e.ID == id) return e;
    }
    ADD_FAILURE() << "no version " << id;
    return {};
  }

  startConfig config(const std::string& version, const std::string& loader, const std::string& gameDir) {
    startConfig c;
    c.Version = version;
    c.Loader = loader;
    c.Player = "Steve";
    c.GameDir = gameDir;
    c.MaxMem = 1024;
    c.MinMem = 256;
    return c;
  }

  Status start(const startConfig& cfg, RecordedReport& report, bool autoFabricAPI = true) {
    StartRequest request;
    request.config = cfg;
    request.version = entry(cfg.Version);
    request.autoFabricAPI = autoFabricAPI;
    return StartGame(request, report);
  }

  void unpublishEverywhere(const std::string& host, const std::string& path, const std::string& mirrorPath) {
    fakes_->fault(host, test::Fault::NotFound, path);
    for (size_t i = 0; i < 3; ++i) fakes_->fault(test::mirrorHost(i), test::Fault::NotFound, mirrorPath);
  }

  TempDir dir_;
  std::unique_ptr<ScopedEnv> tmp_;
};


TEST_F(Loaders, FabricInstallsAndLaunches1201) {
  const std::string game = dir_ / "game";
  RecordedReport report;
  ASSERT_TRUE(start(config("1.20.1", "Fabric", game), report).ok()) << report.printed();

  FakeGameRun run;
  ASSERT_TRUE(test::waitForFakeGame(game, run)) << report.printed();
  EXPECT_EQ(slurp(game + "/fake-loader-entry.txt"), "net.fabricmc.loader.impl.launch.knot.KnotClient");

  // The written JSON under the base id is the merged Fabric version.
  Result<VersionDetail> written = FetchVersionDetailFromFile(game + "/versions/1.20.1/1.20.1.json");
  ASSERT_TRUE(written.ok());
  Result<VersionDetail> vanilla = decodeVersionDetail(world_->versionJSON("1.20.1"));
  ASSERT_TRUE(vanilla.ok());
  EXPECT_EQ(written->ID, "fabric-loader-0.15.11-1.20.1");
  EXPECT_EQ(written->MainClass, "net.fabricmc.loader.impl.launch.knot.KnotClient");
  std::vector<std::string> expected = {"org.ow2.asm:asm:9.6", "net.fabricmc:sponge-mixin:0.13.3+mixin.0.8.5",
                                       "net.fabricmc:intermediary:1.20.1", "net.fabricmc:fabric-loader:0.15.11"};
  for (const std::string& name : libraryNames(*vanilla)) expected.push_back(name);
  EXPECT_EQ(libraryNames(*written), expected);
  EXPECT_EQ(written->AssetIndex, vanilla->AssetIndex);

  // Every Fabric library is on the classpath and present.
  for (const char* jar : {"/libraries/net/fabricmc/fabric-loader/0.15.11/fabric-loader-0.15.11.jar",
                          "/libraries/net/fabricmc/intermediary/1.20.1/intermediary-1.20.1.jar"}) {
    EXPECT_NE(run.classpath.find(game + jar), std::string::npos) << jar;
    EXPECT_TRUE(fs::is_regular_file(game + jar)) << jar;
  }
  EXPECT_FALSE(report.hasStarting("部分依赖下载失败"));

  // The newest build for exactly 1.20.1, with the bytes the repository has.
  const std::string api = game + "/mods/fabric-api-0.92.2+1.20.1.jar";
  ASSERT_TRUE(fs::is_regular_file(api));
  Result<std::string> published = httpGetDirect(FabricAPIURL("0.92.2+1.20.1") + ".sha1");
  ASSERT_TRUE(published.ok());
  EXPECT_EQ(test::sha1Hex(slurp(api)), *published);
  int metadataRequests = 0;
  for (const test::FakeRequest& r : fakes_->requests()) {
    if (r.path == "/net/fabricmc/fabric-api/fabric-api/maven-metadata.xml") {
      ++metadataRequests;
      EXPECT_EQ(r.host, "maven.fabricmc.net");
      EXPECT_EQ(r.header("User-Agent"), "JEVLauncher/0.5.0");
    }
  }
  EXPECT_EQ(metadataRequests, 1);

  for (const char* line : {"合并 Fabric profile ...", "Fabric Loader 0.15.11 已合并", "Fabric API 已就绪",
                           "游戏进程已拉起 ✔"}) {
    EXPECT_TRUE(report.has(line)) << line << report.printed();
  }

  Result<Nullable<std::vector<InstalledVersion>>> listed = ListInstalledVersions(game);
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].ID, "1.20.1");
  EXPECT_EQ((*listed)[0].Loader, "Fabric");
}

TEST_F(Loaders, FabricWithoutLoadersInstallsThePlainVersion) {
  test::publishFile(*fakes_, "https://meta.fabricmc.net/v2/versions/loader", "[]", false);
  const std::string game = dir_ / "game";
  startConfig cfg = config("1.20.1", "Fabric", game);
  cfg.InstallOnly = true;
  RecordedReport report;
  ASSERT_TRUE(start(cfg, report).ok()) << report.printed();
  EXPECT_TRUE(report.has("Fabric Loader 获取失败"));
  EXPECT_FALSE(report.has("Fabric API 已就绪"));
  EXPECT_FALSE(fs::exists(game + "/mods") && !fs::is_empty(game + "/mods"));
  Result<VersionDetail> vanilla = decodeVersionDetail(world_->versionJSON("1.20.1"));
  ASSERT_TRUE(vanilla.ok());
  EXPECT_EQ(slurp(game + "/versions/1.20.1/1.20.1.json"), encodeVersionDetail(*vanilla));
}

TEST_F(Loaders, FabricProfileFailureKeepsVanillaAndStillAddsTheAPI) {
  unpublishEverywhere("meta.fabricmc.net", "/v2/versions/loader/1.20.1/", "/fabric-meta/v2/versions/loader/1.20.1/");
  const std::string game = dir_ / "game";
  startConfig cfg = config("1.20.1", "Fabric", game);
  cfg.InstallOnly = true;
  RecordedReport report;
  ASSERT_TRUE(start(cfg, report).ok()) << report.printed();
  EXPECT_TRUE(report.hasStarting("Fabric 合并失败: 获取 Fabric profile 失败: HTTP 404")) << report.printed();
  EXPECT_TRUE(report.has("Fabric API 已就绪"));
  EXPECT_TRUE(fs::is_regular_file(game + "/mods/fabric-api-0.92.2+1.20.1.jar"));
  Result<VersionDetail> written = FetchVersionDetailFromFile(game + "/versions/1.20.1/1.20.1.json");
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(written->MainClass, "net.minecraft.client.main.Main");
  EXPECT_EQ(written->ID, "1.20.1");
}

TEST_F(Loaders, FabricAPISettingOffSkipsTheMod) {
  const std::string game = dir_ / "game";
  startConfig cfg = config("1.20.1", "Fabric", game);
  cfg.InstallOnly = true;
  RecordedReport report;
  ASSERT_TRUE(start(cfg, report, /*autoFabricAPI=*/false).ok()) << report.printed();
  EXPECT_TRUE(report.has("Fabric Loader 0.15.11 已合并"));
  EXPECT_TRUE(report.has("已关闭自动安装 Fabric API，跳过"));
  EXPECT_FALSE(fs::exists(game + "/mods/fabric-api-0.92.2+1.20.1.jar"));
  EXPECT_EQ(fakes_->count("maven.fabricmc.net", "/net/fabricmc/fabric-api/fabric-api/maven-metadata.xml"), 0);
}

TEST_F(Loaders, FabricAPIChoiceRules) {
  const std::pair<const char*, const char*> cases[] = {
      {"1.20.1", "0.92.2+1.20.1"},           // strict: builds for exactly this version
      {"1.21.1", "0.102.0+1.21.1"},          // numeric, not text, order
      {"1.20.3", "0.92.2+1.20.2"},           // loose: every +1.20 build, tails decide
      {"19w02a", "0.2.0+build.83-19w02a"},   // anywhere in the text
  };
  for (const auto& [mc, want] : cases) {
    Result<std::string> got = GetLatestFabricAPIVersion(mc);
    ASSERT_TRUE(got.ok()) << mc << ": " << got.error().message();
    EXPECT_EQ(*got, want) << mc;
  }
  Result<std::string> none = GetLatestFabricAPIVersion("1.8.9");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().message(), "未找到与 Minecraft 1.8.9 兼容的 Fabric API 版本（共 8 个版本可选）");

  const std::string path = "/net/fabricmc/fabric-api/fabric-api/maven-metadata.xml";
  const std::string html = "<html><body>" + std::string(300, 'x') + "</body></html>";
  const std::pair<std::string, std::string> replies[] = {
      {html, "Fabric API 元数据为空（可能是 Maven 源返回了非 XML 内容）"},
      {"<html><body>" + std::string(300, 'y'),
       "（前200字符：<html><body>" + std::string(188, 'y') + "...）"},
  };
  for (const auto& [body, message] : replies) {
    fakes_->serve("maven.fabricmc.net", path, body);
    Result<std::string> got = GetLatestFabricAPIVersion("1.20.1");
    ASSERT_FALSE(got.ok());
    EXPECT_NE(got.error().message().find(message), std::string::npos) << got.error().message();
  }
  fakes_->fault("maven.fabricmc.net", test::Fault::ServerError, path);
  Result<std::string> failed = GetLatestFabricAPIVersion("1.20.1");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "Fabric API 元数据返回状态码 500");
}

// A mod is code the game runs: a JAR whose bytes differ from the published
// SHA-1 is not kept.
TEST_F(Loaders, TamperedFabricAPIIsRefused) {
  const std::string path = "/net/fabricmc/fabric-api/fabric-api/0.92.2+1.20.1/fabric-api-0.92.2+1.20.1.jar";
  fakes_->serve("maven.fabricmc.net", path, "PK not the mod");
  fakes_->serve(test::mirrorHost(0), "/maven" + path, "PK not the mod");
  Result<std::string> got = DownloadFabricAPI("1.20.1", dir_ / "mods", NewDownloader());
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().message().rfind("下载 Fabric API 失败: ", 0), 0u) << got.error().message();
  EXPECT_NE(got.error().message().find("SHA1 校验失败"), std::string::npos) << got.error().message();
  EXPECT_FALSE(fs::exists(dir_ / "mods/fabric-api-0.92.2+1.20.1.jar"));
}

TEST_F(Loaders, ForgeAndNeoForgeVersionChoice) {
  const std::pair<const char*, const char*> forge[] = {
      {"1.20.1", "47.2.0"},        // recommended before latest
      {"1.12.2", "14.23.5.2860"},  // an empty recommended value: latest
      {"1.8.9", "Minecraft 1.8.9 没有对应的 Forge 版本"},
  };
  for (const auto& [mc, want] : forge) {
    Result<std::string> got = FindForgeVersion(mc);
    EXPECT_EQ(got.ok() ? *got : got.error().message(), want) << mc;
  }
  const std::pair<const char*, const char*> neoForge[] = {
      {"1.20.4", "20.4.237"},  // numeric: 237 > 80, and a beta competes
      {"1.21.1", "21.1.77"},
      {"1.21", "Minecraft 1.21 没有对应的 NeoForge 版本"},  // looks for 21.0.
      {"1", "无效的 MC 版本: 1"},
      {"24w14potato", "无效的 MC 版本: 24w14potato"},
  };
  for (const auto& [mc, want] : neoForge) {
    Result<std::string> got = FindNeoForgeVersion(mc);
    EXPECT_EQ(got.ok() ? *got : got.error().message(), want) << mc;
  }
  unpublishEverywhere("files.minecraftforge.net", "/maven/net/minecraftforge/forge/promotions_slim.json",
                      "/maven/net/minecraftforge/forge/promotions_slim.json");
  Result<std::string> failed = FindForgeVersion("1.20.1");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message().rfind("获取 Forge 版本列表失败: HTTP 404", 0), 0u) << failed.error().message();
}

TEST(InstalledLoaderDirectories, ExactNameFirstThenTheFirstWithThePrefix) {
  TempDir root;
  for (const char* d : {"1.20.1-forge-47.2.0", "1.20.1-forge-47.1.0", "neoforge-20.4.80", "neoforge-21.1.77"}) {
    fs::create_directories(root / ("versions/" + std::string(d)));
  }
  test::spit(root / "versions/1.20.1-forge-0.0.1", "a file never counts");
  struct Case {
    Result<std::string> got;
    std::string want;
  };
  Case cases[] = {
      {FindInstalledForgeVersion(root.path(), "1.20.1", "47.2.0"), root / "versions/1.20.1-forge-47.2.0"},
      {FindInstalledForgeVersion(root.path(), "1.20.1", "47.3.0"), root / "versions/1.20.1-forge-47.1.0"},
      {FindInstalledForgeVersion(root.path(), "1.19.2", "43.0.0"), "找不到刚安装的 Forge 版本目录"},
      {FindInstalledNeoForgeVersion(root.path(), "21.1.77"), root / "versions/neoforge-21.1.77"},
      {FindInstalledNeoForgeVersion(root.path(), "21.1.80"), root / "versions/neoforge-20.4.80"},
      {FindInstalledNeoForgeVersion((root / "none"), "21.1.80"), ""},
  };
  for (const Case& c : cases) {
    if (c.want.empty()) {
      EXPECT_FALSE(c.got.ok());
    } else {
      EXPECT_EQ(c.got.ok() ? *c.got : c.got.error().message(), c.want);
    }
  }
}

TEST(LauncherProfiles, WrittenOnceWithFortyOneBytesAndNeverChanged) {
  TempDir root;
  ASSERT_TRUE(ensureLauncherProfiles(root.path()).ok());
  EXPECT_EQ(slurp(root / "launcher_profiles.json"), R"({"profiles":{},"settings":{},"version":3})");
  EXPECT_EQ(slurp(root / "launcher_profiles.json").size(), 41u);
  test::spit(root / "launcher_profiles.json", "anything");
  ASSERT_TRUE(ensureLauncherProfiles(root.path()).ok());
  EXPECT_EQ(slurp(root / "launcher_profiles.json"), "anything");
  EXPECT_EQ(fs::status(root / "launcher_profiles.json").permissions() & fs::perms::all, fs::perms(0644));
}

TEST_F(Loaders, ForgeInstallsOnceAndStartsWithItsModulePath) {
  const std::string game = dir_ / "game";
  const std::string installer = "/net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar";
  startConfig cfg = config("1.20.1", "Forge", game);
  cfg.JavaPath = test::machineJava17();
  RecordedReport report;
  ASSERT_TRUE(start(cfg, report).ok()) << report.printed();

  FakeGameRun run;
  ASSERT_TRUE(test::waitForFakeGame(game, run)) << report.printed();
  EXPECT_EQ(slurp(game + "/fake-loader-entry.txt"), "cpw.mods.bootstraplauncher.BootstrapLauncher");
  EXPECT_EQ(slurp(game + "/fake-installer-runs.txt"), "1.20.1-forge-47.2.0\t17\n");
  EXPECT_EQ(slurp(game + "/launcher_profiles.json"), R"({"profiles":{},"settings":{},"version":3})");
  EXPECT_EQ(installerTemps(dir_ / "tmp"), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(game + "/runtime/java-17"));  // the configured Java ran it

  const std::string libs = game + "/libraries";
  const std::string modulePath = libs + "/cpw/mods/securejarhandler/2.1.10/securejarhandler-2.1.10.jar:" + libs +
                                 "/org/ow2/asm/asm/9.7/asm-9.7.jar";
  const std::vector<std::string>& jvm = run.jvm;
  auto at = [&](const std::string& a) { return std::find(jvm.begin(), jvm.end(), a) - jvm.begin(); };
  auto library = at("-Djava.library.path=" + game + "/natives");
  ASSERT_LT(library, static_cast<long>(jvm.size())) << ::testing::PrintToString(jvm);
  EXPECT_LT(library, at("-DlibraryDirectory=" + libs));
  EXPECT_LT(at("-DlibraryDirectory=" + libs), static_cast<long>(jvm.size())) << ::testing::PrintToString(jvm);
  EXPECT_LT(at("-DignoreList=bootstraplauncher,securejarhandler,asm,1.20.1.jar"), static_cast<long>(jvm.size()));
  std::string joined;
  for (const std::string& a : jvm) joined += a + "\n";
  EXPECT_NE(joined.find(modulePath), std::string::npos) << joined;
  EXPECT_NE(joined.find("java.base/java.util.jar=cpw.mods.securejarhandler"), std::string::npos) << joined;
  EXPECT_EQ(joined.find("${"), std::string::npos) << joined;
  // The loader's options come after the game's own, which the game needs.
  const std::vector<std::string>& args = run.args;
  auto arg = [&](const std::string& a) { return std::find(args.begin(), args.end(), a) - args.begin(); };
  EXPECT_LT(arg("--username"), arg("--launchTarget")) << ::testing::PrintToString(args);
  EXPECT_LT(arg("--launchTarget"), static_cast<long>(args.size())) << ::testing::PrintToString(args);
  EXPECT_LT(arg("--accessToken"), static_cast<long>(args.size())) << ::testing::PrintToString(args);

  for (const std::string& line :
       {std::string("===== 准备安装 Forge ====="), std::string("Forge 版本: 47.2.0"), std::string("Forge 安装完成"),
        "Forge 版本目录: " + game + "/versions/1.20.1-forge-47.2.0", std::string("游戏进程已拉起 ✔")}) {
    EXPECT_TRUE(report.has(line)) << line << report.printed();
  }
  EXPECT_TRUE(report.hasStarting("Forge 合并完成，libraries 共 "));
  const std::vector<std::string> statuses = report.statuses();
  EXPECT_EQ(statuses.front(), "下载客户端");
  EXPECT_TRUE(std::find(statuses.begin(), statuses.end(), "安装 Forge 47.2.0") != statuses.end());
  EXPECT_EQ(fakes_->count("maven.minecraftforge.net", installer, "GET") +
                fakes_->count(test::mirrorHost(0), "/maven" + installer, "GET"),
            1);

  // A second start finds the version complete and runs no installer.
  fs::remove(game + "/fake-game-output.txt");
  fakes_->clearLog();
  RecordedReport second;
  ASSERT_TRUE(start(cfg, second).ok()) << second.printed();
  ASSERT_TRUE(test::waitForFakeGame(game, run)) << second.printed();
  EXPECT_TRUE(second.has("Forge 47.2.0 已安装且文件完整，跳过安装器")) << second.printed();
  EXPECT_FALSE(second.has("Forge 安装完成"));
  EXPECT_EQ(slurp(game + "/fake-installer-runs.txt"), "1.20.1-forge-47.2.0\t17\n");
  for (const test::FakeRequest& r : fakes_->requests()) {
    EXPECT_EQ(r.path.find("installer.jar"), std::string::npos) << r.host << r.path;
  }

  // A library gone missing brings the installer back.
  fs::remove(libs + "/org/ow2/asm/asm/9.7/asm-9.7.jar");
  RecordedReport third;
  cfg.InstallOnly = true;
  ASSERT_TRUE(start(cfg, third).ok()) << third.printed();
  EXPECT_TRUE(third.has("Forge 安装完成")) << third.printed();
  EXPECT_EQ(slurp(game + "/fake-installer-runs.txt"), "1.20.1-forge-47.2.0\t17\n1.20.1-forge-47.2.0\t17\n");
}

TEST_F(Loaders, ForgeDirectoryNamedItsOwnWayIsFoundByPrefix) {
  const std::string game = dir_ / "game";
  startConfig cfg = config("1.12.2", "Forge", game);
  cfg.JavaPath = test::machineJava17();
  RecordedReport report;
  ASSERT_TRUE(start(cfg, report).ok()) << report.printed();
  EXPECT_TRUE(report.has("Forge 版本目录: " + game + "/versions/1.12.2-forge-14.23.5.2860-legacy")) << report.printed();
  FakeGameRun run;
  ASSERT_TRUE(test::waitForFakeGame(game, run)) << report.printed();
  EXPECT_EQ(slurp(game + "/fake-loader-entry.txt"), "net.minecraft.launchwrapper.Launch");
  EXPECT_NE(std::find(run.args.begin(), run.args.end(), "--tweakClass"), run.args.end());
  EXPECT_NE(std::find(run.args.begin(), run.args.end(), "Steve"), run.args.end());
}

// Installers are code run at once: one whose bytes differ from the published
// SHA-1 never runs.
TEST_F(Loaders, TamperedInstallerIsRefused) {
  const std::string path = "/net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar";
  fakes_->serve("maven.minecraftforge.net", path, "PK not the installer");
  fakes_->serve(test::mirrorHost(0), "/maven" + path, "PK not the installer");
  const std::string game = dir_ / "game";
  startConfig cfg = config("1.20.1", "Forge", game);
  cfg.JavaPath = test::machineJava17();
  RecordedReport report;
  EXPECT_FALSE(start(cfg, report).ok());
  EXPECT_TRUE(report.hasStarting("Forge 安装失败: 下载 Forge 安装器失败: 下载失败 ")) << report.printed();
  EXPECT_NE(report.logs().back().find("SHA1 校验失败"), std::string::npos) << report.printed();
  EXPECT_FALSE(fs::exists(game + "/fake-installer-runs.txt"));
  EXPECT_FALSE(fs::exists(game + "/versions/1.20.1/1.20.1.json"));
  EXPECT_EQ(installerTemps(dir_ / "tmp"), std::vector<std::string>{});
}

TEST_F(Loaders, NeoForgeGameRunsOnTheJavaItsVersionNeeds) {
  const std::string jdk17 = fs::path(test::machineJava17()).parent_path().parent_path();
  ScopedEnv home("HOME", dir_ / "home");
  ScopedEnv javaHome("JAVA_HOME", jdk17);
  ScopedEnv path("PATH", jdk17 + "/bin");
  if (!FindJava(21).empty()) GTEST_SKIP() << "this machine has a Java 21 installed";

  const std::string game = dir_ / "game";
  RecordedReport report;
  ASSERT_TRUE(start(config("1.21.1", "NeoForge", game), report).ok()) << report.printed();
  FakeGameRun run;
  ASSERT_TRUE(test::waitForFakeGame(game, run)) << report.printed();

  EXPECT_EQ(slurp(game + "/fake-installer-runs.txt"), "neoforge-21.1.77\t17\n");  // the installer on Java 17
  EXPECT_EQ(run.runtime, game + "/runtime/java-21/bin/java");                     // the game on Java 21
  EXPECT_EQ(slurp(game + "/fake-loader-entry.txt"), "cpw.mods.bootstraplauncher.BootstrapLauncher");
  const std::string libs = game + "/libraries";
  std::string joined;
  for (const std::string& a : run.jvm) joined += a + "\n";
  EXPECT_NE(joined.find(libs + "/cpw/mods/securejarhandler/3.0.8/securejarhandler-3.0.8.jar:" + libs +
                        "/org/ow2/asm/asm/9.7/asm-9.7.jar"),
            std::string::npos)
      << joined;
  EXPECT_EQ(report.statuses()[1], "准备 Java（安装器需要）");
  for (const std::string& line : {std::string("===== 准备安装 NeoForge ====="), std::string("NeoForge 版本: 21.1.77"),
                                  std::string("NeoForge 安装完成"),
                                  "NeoForge 版本目录: " + game + "/versions/neoforge-21.1.77"}) {
    EXPECT_TRUE(report.has(line)) << line << report.printed();
  }
  Result<Nullable<std::vector<InstalledVersion>>> listed = ListInstalledVersions(game);
  ASSERT_TRUE(listed.ok());
  bool neo = false;
  for (const InstalledVersion& v : *listed) neo = neo || (v.ID == "neoforge-21.1.77" && v.Loader == "NeoForge");
  EXPECT_TRUE(neo);
}

// Through the bound call, as the page starts it: a failed installer ends the
// run with its output and exactly one onDone, and leaves no temporary files.
class LoaderPipeline : public Loaders {
 protected:
  void SetUp() override {
    Loaders::SetUp();
    if (IsSkipped()) return;
    registerBindings(host_);
    setBridgeHost(&host_);
    AppState& st = appState();
    std::lock_guard lock(st.mu);
    st.versions = std::make_shared<std::vector<VersionEntry>>(world_->entries());
  }
  void TearDown() override {
    setBridgeHost(nullptr);
    AppState& st = appState();
    std::lock_guard lock(st.mu);
    st.versions = std::make_shared<std::vector<VersionEntry>>();
  }
  test::TestHost host_;
};

TEST_F(LoaderPipeline, FailingInstallerEndsWithItsOutput) {
  const char* kDone = R"(window.onDone && window.onDone("forge-1"))";
  const std::string game = dir_ / "game";
  json cfg = {{"version", "1.21.1"}, {"loader", "Forge"}, {"player", "Steve"}, {"gameDir", game},
              {"javaPath", test::machineJava17()}, {"job", "forge-1"}};
  EXPECT_EQ(host_.call("goStartGame", json::array({cfg.dump()}).dump()), "\"ok\"");
  ASSERT_TRUE(host_.waitFor([&](const std::vector<std::string>& s) { return std::count(s.begin(), s.end(), kDone) > 0; },
                            240));
  host_.drain();
  std::vector<std::string> scripts = host_.scripts();
  EXPECT_EQ(std::count(scripts.begin(), scripts.end(), kDone), 1);
  EXPECT_EQ(scripts.back(), kDone);
  const std::string& outcome = scripts[scripts.size() - 2];
  EXPECT_EQ(outcome.rfind(R"(window.onOutcome && window.onOutcome({"job":"forge-1","kind":"launch","version":"1.21.1","ok":false,"message":"Forge 安装失败: )", 0), 0u) << outcome;
  std::string failure;
  for (const std::string& s : scripts) {
    if (s.find("Forge 安装失败") != std::string::npos) failure = s;
  }
  EXPECT_NE(failure.find("Forge 安装失败: Forge 安装器执行失败: exit status 1\\n输出: Installing client"),
            std::string::npos)
      << failure;
  EXPECT_NE(failure.find("Processor failed: net.minecraftforge:binarypatcher exited with 1"), std::string::npos)
      << failure;
  EXPECT_EQ(installerTemps(dir_ / "tmp"), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(game + "/versions/1.21.1/1.21.1.json"));
}

}  // namespace
}  // namespace jev
