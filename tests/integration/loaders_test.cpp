// Mod loaders against the fake loader services: Fabric profile and Fabric API,
// Forge and NeoForge installers run as real Java processes, and games started
// through the loaders' entry classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/cancel.h"
#include "core/fabric.h"
#include "core/forge.h"
#include "core/http.h"
#include "core/inherit.h"
#include "core/installed.h"
#include "core/java.h"
#include "core/start_game.h"
#include "core/version.h"
#include "fakes/fake_services.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/system.h"
#include "fakes/loader_fakes.h"
#include "support/game_world.h"
#include "support/world_suite.h"
#include "support/net_helpers.h"
#include "support/recorded_report.h"
#include "support/scoped_env.h"
#include "support/start_suite.h"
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

// The variable platform::tempDir() reads first.
#ifdef _WIN32
constexpr const char* kTempVariable = "TMP";
#else
constexpr const char* kTempVariable = "TMPDIR";
#endif

// A path as the game gets it on its command line: in this system's form.
using platform::nativePath;
const std::string kSep = platform::kClasspathSeparator;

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
    tmp_ = std::make_unique<ScopedEnv>(kTempVariable, dir_ / "tmp");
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

  Result<std::string> start(const startConfig& cfg, RecordedReport& report, bool autoFabricAPI = true) {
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

TEST_F(Loaders, FabricAPISettingOffSkipsTheMod) {
  const std::string game = dir_ / "game";
  startConfig cfg = config("1.20.1", "Fabric", game);
  cfg.InstallOnly = true;
  RecordedReport report;
  ASSERT_TRUE(start(cfg, report, /*autoFabricAPI=*/false).ok()) << report.printed();
  EXPECT_TRUE(report.has("Fabric Loader 0.15.11 已安装为版本 fabric-loader-0.15.11-1.20.1")) << report.printed();
  EXPECT_TRUE(report.has("已关闭自动安装 Fabric API，跳过"));
  EXPECT_FALSE(fs::exists(game + "/mods/fabric-api-0.92.2+1.20.1.jar"));
  EXPECT_EQ(fakes_->count("maven.fabricmc.net", "/net/fabricmc/fabric-api/fabric-api/maven-metadata.xml"), 0);
}

TEST_F(Loaders, FabricAPIChoiceRules) {
  const std::pair<const char*, const char*> cases[] = {
      {"1.20.1", "0.92.2+1.20.1"},          // strict: builds for exactly this version
      {"1.21.1", "0.102.0+1.21.1"},         // numeric, not text, order
      {"1.20.3", "0.92.2+1.20.2"},          // loose: every +1.20 build, tails decide
      {"19w02a", "0.2.0+build.83-19w02a"},  // anywhere in the text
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
      {"<html><body>" + std::string(300, 'y'), "（前200字符：<html><body>" + std::string(188, 'y') + "...）"},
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
      {"1.21.1", "21.1.186"},     {"1.21", "Minecraft 1.21 没有对应的 NeoForge 版本"},  // looks for 21.0.
      {"1", "无效的 MC 版本: 1"}, {"24w14potato", "无效的 MC 版本: 24w14potato"},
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

// An installer's working directory outlives a launcher that was ended while
// it ran; the next start removes it, and never one another launcher still uses.
TEST(InstallerLeftovers, RemovedWhenTheirOwnerHasEnded) {
  TempDir tmp;
  ScopedEnv env(kTempVariable, tmp.path());
  const std::pair<std::string, std::string> dirs[] = {
      {"jev-forge-installer-ended", "999999999"},
      {"jev-neoforge-installer-running", std::to_string(platform::currentProcessId())},
      {"jev-forge-installer-unnamed", ""},
      {"other-dir", "999999999"},
  };
  for (const auto& [name, owner] : dirs) {
    fs::create_directories(tmp / name);
    test::spit(tmp / (name + "/forge-installer.jar"), "PK");
    if (!owner.empty()) test::spit(tmp / (name + "/owner.pid"), owner);
  }
  removeInstallerLeftovers();
  EXPECT_FALSE(fs::exists(tmp / "jev-forge-installer-ended"));
  EXPECT_TRUE(fs::exists(tmp / "jev-neoforge-installer-running"));
  EXPECT_TRUE(fs::exists(tmp / "jev-forge-installer-unnamed"));  // too new to be a leftover
  EXPECT_TRUE(fs::exists(tmp / "other-dir"));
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

// The sign-in is renewed after the install, right before the game starts, and
// the game gets what the renewal gave: an install that outlasts a token's life
// still starts the game with a live one.
TEST_F(Loaders, TheSignInIsRenewedRightBeforeTheGameStarts) {
  const std::string game = dir_ / "game";
  StartRequest request;
  request.config = config("1.20.1", "Vanilla", game);
  request.config.AccessToken = "old-token";
  request.config.AccountType = "msa";
  request.version = entry("1.20.1");
  bool filesInPlace = false;
  request.renewSignIn = [&](std::string& player, std::string& uuid, std::string& token) {
    filesInPlace = fs::is_regular_file(game + "/versions/1.20.1/1.20.1.jar") && fs::is_directory(game + "/libraries");
    EXPECT_EQ(token, "old-token");
    player = "Alex";
    uuid = "0123456789abcdef0123456789abcdef";
    token = "renewed-token";
  };
  RecordedReport report;
  ASSERT_TRUE(StartGame(request, report).ok()) << report.printed();
  FakeGameRun run;
  ASSERT_TRUE(test::waitForFakeGame(game, run)) << report.printed();
  EXPECT_TRUE(filesInPlace);
  auto after = [&](const std::string& flag) {
    auto it = std::find(run.args.begin(), run.args.end(), flag);
    return it == run.args.end() || it + 1 == run.args.end() ? std::string() : *(it + 1);
  };
  EXPECT_EQ(after("--accessToken"), "renewed-token");
  EXPECT_EQ(after("--username"), "Alex");
  EXPECT_EQ(after("--uuid"), "0123456789abcdef0123456789abcdef");
}

// A stuck installer is ended at its time limit: the install fails saying so,
// and neither its process nor its working folder is left behind.
TEST_F(Loaders, AHangingInstallerEndsAtItsTimeLimit) {
  const std::string game = dir_ / "game";
  fs::create_directories(game);
  test::spit(game + "/fake-installer-hangs", "");
  startConfig cfg = config("1.20.1", "Forge", game);
  cfg.JavaPath = test::machineJava17();
  cfg.InstallerTimeout = 3;  // the player's limit, in seconds
  RecordedReport report;
  Result<std::string> started = start(cfg, report);
  ASSERT_FALSE(started.ok());
  EXPECT_NE(started.error().message().find("3000 毫秒内没有结束"), std::string::npos) << started.error().message();
  EXPECT_EQ(slurp(game + "/fake-installer-runs.txt"), "1.20.1-forge-47.2.0\t17\n");
  EXPECT_EQ(installerTemps(dir_ / "tmp"), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(fs::path(game) / "versions/1.20.1-forge-47.2.0"));
  // No process runs an installer from this test's folders any more.
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::string cmdline = slurp((e.path() / "cmdline").string());
    EXPECT_EQ(cmdline.find(dir_ / "tmp"), std::string::npos) << e.path() << ": " << cmdline;
  }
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
  // The module path as the version JSON writes it: ${library_directory} in
  // the system's form, then the JSON's own "/" (Java on Windows takes both).
  const std::string modulePath = nativePath(libs) + "/cpw/mods/bootstraplauncher/1.1.2/bootstraplauncher-1.1.2.jar" +
                                 kSep + nativePath(libs) +
                                 "/cpw/mods/securejarhandler/2.1.10/securejarhandler-2.1.10.jar" + kSep +
                                 nativePath(libs) + "/org/ow2/asm/asm/9.5/asm-9.5.jar" + kSep + nativePath(libs) +
                                 "/net/minecraftforge/JarJarFileSystems/0.3.19/JarJarFileSystems-0.3.19.jar";
  const std::vector<std::string>& jvm = run.jvm;
  auto at = [&](const std::string& a) { return std::find(jvm.begin(), jvm.end(), a) - jvm.begin(); };
  auto library = at("-Djava.library.path=" + run.libraryPath);
  EXPECT_EQ(run.libraryPath.rfind(nativePath(game + "/natives/"), 0), 0u) << run.libraryPath;
  ASSERT_LT(library, static_cast<long>(jvm.size())) << ::testing::PrintToString(jvm);
  EXPECT_LT(library, at("-DlibraryDirectory=" + nativePath(libs)));
  EXPECT_LT(at("-DlibraryDirectory=" + nativePath(libs)), static_cast<long>(jvm.size()))
      << ::testing::PrintToString(jvm);
  // The client JAR the ignore list names is the one on the class path.
  const std::string ignore =
      "-DignoreList=bootstraplauncher,securejarhandler,asm-commons,asm-util,asm-analysis,"
      "asm-tree,asm,JarJarFileSystems,client-extra,fmlcore,javafmllanguage,lowcodelanguage,"
      "mclanguage,forge-,1.20.1-forge-47.2.0.jar";
  EXPECT_LT(at(ignore), static_cast<long>(jvm.size())) << ::testing::PrintToString(jvm);
  EXPECT_NE(run.classpath.find(nativePath(game + "/versions/1.20.1-forge-47.2.0/1.20.1-forge-47.2.0.jar")),
            std::string::npos)
      << run.classpath;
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
  fs::remove(libs + "/org/ow2/asm/asm/9.5/asm-9.5.jar");
  RecordedReport third;
  cfg.InstallOnly = true;
  ASSERT_TRUE(start(cfg, third).ok()) << third.printed();
  EXPECT_TRUE(third.has("Forge 安装完成")) << third.printed();
  EXPECT_EQ(slurp(game + "/fake-installer-runs.txt"), "1.20.1-forge-47.2.0\t17\n1.20.1-forge-47.2.0\t17\n");
}

// An older installer names its directory its own way and is published under
// the Maven name with the game's suffix; its libraries are given by
// coordinate alone and are never fetched again once placed.
TEST_F(Loaders, OlderForgeInstallerIsFoundByWhatItWrote) {
  const std::string game = dir_ / "game";
  startConfig cfg = config("1.12.2", "Forge", game);
  cfg.LoaderVersion = "14.23.5.2847";
  cfg.JavaPath = test::machineJava17();
  RecordedReport report;
  Result<std::string> started = start(cfg, report);
  ASSERT_TRUE(started.ok()) << report.printed();
  EXPECT_EQ(*started, "1.12.2-forge1.12.2-14.23.5.2847");
  EXPECT_TRUE(report.has("Forge 版本目录: " + game + "/versions/1.12.2-forge1.12.2-14.23.5.2847")) << report.printed();
  FakeGameRun run;
  ASSERT_TRUE(test::waitForFakeGame(game, run)) << report.printed();
  EXPECT_EQ(slurp(game + "/fake-loader-entry.txt"), "net.minecraft.launchwrapper.Launch");
  EXPECT_NE(std::find(run.args.begin(), run.args.end(), "--tweakClass"), run.args.end());
  EXPECT_NE(std::find(run.args.begin(), run.args.end(), "Steve"), run.args.end());

  fs::remove(game + "/fake-game-output.txt");
  fakes_->clearLog();
  RecordedReport again;
  ASSERT_TRUE(start(cfg, again).ok()) << again.printed();
  EXPECT_TRUE(again.has("Forge 14.23.5.2847 已安装且文件完整，跳过安装器")) << again.printed();
  for (const test::FakeRequest& r : fakes_->requests()) {
    EXPECT_EQ(r.path.find("forge-1.12.2-14.23.5.2847"), std::string::npos) << r.host << r.path;
    EXPECT_EQ(r.path.find("launchwrapper"), std::string::npos) << r.host << r.path;
  }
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
  EXPECT_FALSE(fs::exists(game + "/versions/1.20.1-forge-47.2.0"));
  EXPECT_EQ(installerTemps(dir_ / "tmp"), std::vector<std::string>{});
}

TEST_F(Loaders, NeoForgeGameRunsOnTheJavaItsVersionNeeds) {
  const std::string jdk17 = fs::path(test::machineJava17()).parent_path().parent_path().generic_string();
  ScopedEnv home("HOME", dir_ / "home");
  ScopedEnv javaHome("JAVA_HOME", jdk17);
  ScopedEnv path("PATH", jdk17 + "/bin");
  if (!FindJava(21).empty()) GTEST_SKIP() << "this machine has a Java 21 installed";

  const std::string game = dir_ / "game";
  RecordedReport report;
  ASSERT_TRUE(start(config("1.21.1", "NeoForge", game), report).ok()) << report.printed();
  FakeGameRun run;
  ASSERT_TRUE(test::waitForFakeGame(game, run)) << report.printed();

  // The installer ran on the Java 21 provisioned for the game: here served as
  // the machine's Java 17, on Windows the recorder answering as Java 21.
#ifdef _WIN32
  EXPECT_EQ(slurp(game + "/fake-installer-runs.txt"), "neoforge-21.1.186\t21\n");
#else
  EXPECT_EQ(slurp(game + "/fake-installer-runs.txt"), "neoforge-21.1.186\t17\n");
#endif
  // the game on Java 21
  EXPECT_EQ(run.runtime, nativePath(game + "/runtime/java-21/bin/" + platform::kGameJavaExecutable));
  EXPECT_EQ(slurp(game + "/fake-loader-entry.txt"), "cpw.mods.bootstraplauncher.BootstrapLauncher");
  const std::string libs = game + "/libraries";
  std::string joined;
  for (const std::string& a : run.jvm) joined += a + "\n";
  EXPECT_NE(joined.find(nativePath(libs) + "/cpw/mods/securejarhandler/3.0.8/securejarhandler-3.0.8.jar" + kSep +
                        nativePath(libs) + "/org/ow2/asm/asm/9.7/asm-9.7.jar"),
            std::string::npos)
      << joined;
  const std::vector<std::string> statuses = report.statuses();
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), "准备 Java（安装器需要）"), statuses.end());
  for (const std::string& line :
       {std::string("===== 准备安装 NeoForge ====="), std::string("NeoForge 版本: 21.1.186"),
        std::string("NeoForge 安装完成"), "NeoForge 版本目录: " + game + "/versions/neoforge-21.1.186"}) {
    EXPECT_TRUE(report.has(line)) << line << report.printed();
  }
  Result<Nullable<std::vector<InstalledVersion>>> listed = ListInstalledVersions(game);
  ASSERT_TRUE(listed.ok());
  bool neo = false;
  for (const InstalledVersion& v : *listed) {
    neo = neo || (v.ID == "neoforge-21.1.186" && v.Loader == "NeoForge" && v.LoaderVersion == "21.1.186" &&
                  v.GameVersion == "1.21.1");
  }
  EXPECT_TRUE(neo);
}

// Through the bound call, as the page starts it: a failed installer ends the
// run with its output and exactly one onDone, and leaves no temporary files.
class LoaderPipeline : public Loaders {
 protected:
  void SetUp() override {
    Loaders::SetUp();
    if (!IsSkipped()) test::bindStarts(host_, world_->entries());
  }
  // Runs one job through the bound call as the page does; its outcome event.
  json job(json cfg) {
    const std::string name = "job-" + std::to_string(++jobs_);
    cfg["job"] = name;
    if (!cfg.contains("player")) cfg["player"] = "Steve";
    const std::string done = "onDone(\"" + name + "\")";
    auto finished = [&](const std::vector<std::string>& scripts) {
      return std::any_of(scripts.begin(), scripts.end(),
                         [&](const std::string& s) { return s.find(done) != std::string::npos; });
    };
    const size_t before = host_.scripts().size();
    EXPECT_EQ(host_.call("goStartGame", json::array({cfg.dump()}).dump()), "\"ok\"");
    EXPECT_TRUE(host_.waitFor(finished, 240)) << cfg.dump();
    host_.drain();
    for (const std::string& s : host_.scripts()) {
      size_t at = s.find("onOutcome(");
      if (at == std::string::npos || s.find("\"job\":\"" + name + "\"") == std::string::npos) continue;
      size_t open = at + std::string("onOutcome(").size();
      json outcome = json::parse(s.substr(open, s.rfind(')') - open));
      // A started game has ended before the next start of its version.
      if (outcome["kind"] == "launch" && outcome["ok"] == true) EXPECT_TRUE(host_.waitForGameExit(before));
      return outcome;
    }
    ADD_FAILURE() << "no outcome for " << cfg.dump();
    return json::object();
  }
  int jobs_ = 0;

  // The settings' game directory, which the listing reads.
  static void useGameDir(const std::string& dir) {
    auto settings = std::make_shared<Settings>(DefaultSettings());
    settings->GameDir = dir;
    std::lock_guard lock(appState().mu);
    appState().settings = settings;
  }

  void TearDown() override {
    test::unbindStarts();
    std::lock_guard lock(appState().mu);
    appState().settings.reset();
  }
  test::TestHost host_;
};

// The task panel's 取消 on an install whose installer hangs: the installer
// and its folder are gone, nothing is installed, and the outcome says so.
TEST_F(LoaderPipeline, ACancelledInstallEndsItsInstallerAndSaysSo) {
  const char* kDone = R"(window.onDone && window.onDone("forge-cancel"))";
  const std::string game = dir_ / "game";
  fs::create_directories(game);
  test::spit(game + "/fake-installer-hangs", "");
  json cfg = {{"version", "1.20.1"},  {"loader", "Forge"}, {"installOnly", true},
              {"gameDir", game},      {"player", "Steve"}, {"javaPath", test::machineJava17()},
              {"job", "forge-cancel"}};
  EXPECT_EQ(host_.call("goStartGame", json::array({cfg.dump()}).dump()), "\"ok\"");
  for (int i = 0; i < 600 && !fs::exists(game + "/fake-installer-runs.txt"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(fs::exists(game + "/fake-installer-runs.txt"));
  EXPECT_EQ(host_.call("goCancelJob", R"(["forge-cancel"])"), "\"ok\"");
  ASSERT_TRUE(
      host_.waitFor([&](const std::vector<std::string>& s) { return std::count(s.begin(), s.end(), kDone) > 0; }, 60));
  host_.drain();
  std::vector<std::string> scripts = host_.scripts();
  EXPECT_EQ(scripts[scripts.size() - 2],
            R"(window.onOutcome && window.onOutcome({"job":"forge-cancel","kind":"install","version":"1.20.1",)"
            R"("ok":false,"message":"已取消安装 1.20.1","cancelled":true}))");
  EXPECT_EQ(installerTemps(dir_ / "tmp"), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(fs::path(game) / "versions/1.20.1-forge-47.2.0"));
  // No installer runs on. On Windows the emptied temporary folder shows it:
  // a running installer holds its JAR open, and an open file stays there.
#ifndef _WIN32
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::string cmdline = slurp((e.path() / "cmdline").string());
    EXPECT_EQ(cmdline.find(dir_ / "tmp"), std::string::npos) << e.path() << ": " << cmdline;
  }
#endif
  // A job that has ended cannot be cancelled any more.
  EXPECT_NE(host_.call("goCancelJob", R"(["forge-cancel"])").find("已经结束"), std::string::npos);
}

// Two installers never write one game folder at once, whichever launcher
// runs them: the second waits for the folder's lock (here held by another
// process's stand-in) and can be cancelled while it waits.
TEST_F(Loaders, AnInstallerWaitsForTheGameFolderHeldByAnother) {
  const std::string game = dir_ / "game";
  fs::create_directories(game);
  auto held = platform::openFile(game + "/.jev-installer.lock", platform::OpenMode::ReadWrite);
  ASSERT_TRUE(held.ok());
  ASSERT_TRUE(*held->lockExclusive(false));
  CancelFlag cancel = newCancelFlag();
  Result<std::string> started = Error("not run");
  std::thread install([&] {
    CancelScope scope(cancel);
    startConfig cfg = config("1.20.1", "Forge", game);
    cfg.InstallOnly = true;
    cfg.JavaPath = test::machineJava17();
    RecordedReport report;
    started = start(cfg, report);
  });
  // The installer fetched, then a while for it to be run were the folder free.
  auto fetched = [&] {
    for (const std::string& t : installerTemps(dir_ / "tmp")) {
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(dir_ / ("tmp/" + t), ec))
        if (e.path().extension() == ".jar") return true;
    }
    return false;
  };
  for (int i = 0; i < 600 && !fetched(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(fetched());
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_FALSE(fs::exists(game + "/fake-installer-runs.txt"));
  cancel->store(true);
  install.join();
  ASSERT_FALSE(started.ok());
  EXPECT_FALSE(fs::exists(game + "/fake-installer-runs.txt"));
  EXPECT_EQ(installerTemps(dir_ / "tmp"), std::vector<std::string>{});

  // Once the other is done, the install goes ahead.
  ASSERT_TRUE(held->close().ok());
  startConfig cfg = config("1.20.1", "Forge", game);
  cfg.InstallOnly = true;
  cfg.JavaPath = test::machineJava17();
  RecordedReport report;
  Result<std::string> again = start(cfg, report);
  ASSERT_TRUE(again.ok()) << again.error().message();
  EXPECT_EQ(slurp(game + "/fake-installer-runs.txt"), "1.20.1-forge-47.2.0\t17\n");
}

TEST_F(LoaderPipeline, FailingInstallerEndsWithItsOutput) {
  const char* kDone = R"(window.onDone && window.onDone("forge-1"))";
  const std::string game = dir_ / "game";
  json cfg = {{"version", "1.21.1"},
              {"loader", "Forge"},
              {"player", "Steve"},
              {"gameDir", game},
              {"javaPath", test::machineJava17()},
              {"job", "forge-1"}};
  EXPECT_EQ(host_.call("goStartGame", json::array({cfg.dump()}).dump()), "\"ok\"");
  ASSERT_TRUE(
      host_.waitFor([&](const std::vector<std::string>& s) { return std::count(s.begin(), s.end(), kDone) > 0; }, 240));
  host_.drain();
  std::vector<std::string> scripts = host_.scripts();
  EXPECT_EQ(std::count(scripts.begin(), scripts.end(), kDone), 1);
  EXPECT_EQ(scripts.back(), kDone);
  const std::string& outcome = scripts[scripts.size() - 2];
  EXPECT_EQ(
      outcome.rfind(
          R"(window.onOutcome && window.onOutcome({"job":"forge-1","kind":"launch","version":"1.21.1","ok":false,"message":"加载器的安装程序运行失败：请换一个加载器版本再试，详情中有安装程序的输出。","detail":"Forge 安装失败: )",
          0),
      0u)
      << outcome;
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

  // What it left behind is listed, but never starts as if it were whole, and
  // the next install runs the installer again.
  json started = job({{"version", "1.21.1-forge-52.0.0"}, {"loader", "Forge"}, {"gameDir", game}});
  EXPECT_FALSE(started["ok"].get<bool>()) << started.dump();
  EXPECT_EQ(started["message"],
            "加载器的文件缺失或已损坏（net/minecraftforge/forge/1.21.1-52.0.0/"
            "forge-1.21.1-52.0.0-client.jar），请在下载页重新安装该加载器");
  json again = job({{"version", "1.21.1"},
                    {"loader", "Forge"},
                    {"installOnly", true},
                    {"gameDir", game},
                    {"javaPath", test::machineJava17()}});
  EXPECT_FALSE(again["ok"].get<bool>());
  EXPECT_EQ(slurp(game + "/fake-installer-runs.txt"), "1.21.1-forge-52.0.0\t17\n1.21.1-forge-52.0.0\t17\n");
}

// Forge installed from the download page is a version of its own: listed
// with its loader beside the game's own version, started the way the page
// starts it (listed id and loader), in a folder of its own, again with every
// loader service failing and with every host down; the game version still
// starts without Forge.
TEST_F(LoaderPipeline, ForgeFromTheDownloadPageStartsAsItsOwnVersion) {
  const std::string game = dir_ / "game";
  json installed = job({{"version", "1.20.1"},
                        {"loader", "Forge"},
                        {"installOnly", true},
                        {"isolate", true},
                        {"gameDir", game},
                        {"javaPath", test::machineJava17()}});
  ASSERT_TRUE(installed["ok"].get<bool>()) << installed.dump();
  EXPECT_EQ(installed["installed"], "1.20.1-forge-47.2.0");
  EXPECT_EQ(installed["message"], "安装完成 1.20.1-forge-47.2.0");
  Result<VersionDetail> vanilla = decodeVersionDetail(world_->versionJSON("1.20.1"));
  ASSERT_TRUE(vanilla.ok());
  EXPECT_EQ(slurp(game + "/versions/1.20.1/1.20.1.json"), encodeVersionDetail(*vanilla));

  useGameDir(game);
  json listed = json::parse(json::parse(host_.call("goListInstalledVersions", "[]")).get<std::string>());
  std::map<std::string, std::string> loaders;
  for (const json& v : listed) {
    loaders[v["id"]] = v["loader"].get<std::string>() + " " + v["loaderVersion"].get<std::string>() + " " +
                       v["gameVersion"].get<std::string>();
  }
  EXPECT_EQ(loaders, (std::map<std::string, std::string>{{"1.20.1", "Vanilla  1.20.1"},
                                                         {"1.20.1-forge-47.2.0", "Forge 47.2.0 1.20.1"}}));

  const std::string own = game + "/versions/1.20.1-forge-47.2.0";
  auto launch = [&](const std::string& id, const std::string& loader, const std::string& dir) {
    fs::remove(dir + "/fake-game-output.txt");
    fs::remove(dir + "/fake-loader-entry.txt");
    json out = job({{"version", id},
                    {"loader", loader},
                    {"isolate", true},
                    {"gameDir", game},
                    {"player", "Steve"},
                    {"javaPath", test::machineJava17()}});
    FakeGameRun run;
    EXPECT_TRUE(out["ok"].get<bool>() && test::waitForFakeGame(dir, run)) << out.dump();
    return fs::exists(dir + "/fake-loader-entry.txt") ? slurp(dir + "/fake-loader-entry.txt") : "vanilla";
  };
  EXPECT_EQ(launch("1.20.1-forge-47.2.0", "Forge", own), "cpw.mods.bootstraplauncher.BootstrapLauncher");
  EXPECT_EQ(launch("1.20.1", "Vanilla", game + "/versions/1.20.1"), "vanilla");
  EXPECT_EQ(slurp(game + "/versions/1.20.1/1.20.1.json"), encodeVersionDetail(*vanilla));

  for (const char* host : {"files.minecraftforge.net", "maven.minecraftforge.net"}) {
    fakes_->fault(host, test::Fault::ServerError);
  }
  for (size_t i = 0; i < 3; ++i) fakes_->fault(test::mirrorHost(i), test::Fault::ServerError);
  EXPECT_EQ(launch("1.20.1-forge-47.2.0", "Forge", own), "cpw.mods.bootstraplauncher.BootstrapLauncher");
  for (const std::string& host : fakes_->hosts()) fakes_->fault(host, test::Fault::Refuse);
  EXPECT_EQ(launch("1.20.1-forge-47.2.0", "Forge", own), "cpw.mods.bootstraplauncher.BootstrapLauncher");
  EXPECT_EQ(slurp(game + "/fake-installer-runs.txt"), "1.20.1-forge-47.2.0\t17\n");

  // The older release stored the Forge merge under the game's id: such a
  // version is listed as Forge and still starts, offline, as the page sends it.
  Result<VersionDetail> forge = FetchVersionDetailFromFile(own + "/1.20.1-forge-47.2.0.json");
  ASSERT_TRUE(forge.ok());
  test::spit(game + "/versions/1.20.1/1.20.1.json", encodeVersionDetail(MergeInheritedDetail(*vanilla, *forge)));
  json relisted = json::parse(json::parse(host_.call("goListInstalledVersions", "[]")).get<std::string>());
  for (const json& v : relisted) {
    if (v["id"] == "1.20.1") {
      EXPECT_EQ(v["loader"], "Forge") << v.dump();
    }
  }
  EXPECT_EQ(launch("1.20.1", "Forge", game + "/versions/1.20.1"), "cpw.mods.bootstraplauncher.BootstrapLauncher");
}

// Fabric and Quilt become versions of their own too; their libraries with a
// SHA-1 are not fetched again, the loader's JVM argument reaches the game,
// and isolated, each plays with its own mods folder.
TEST_F(LoaderPipeline, FabricAndQuiltFromTheDownloadPage) {
  const std::string game = dir_ / "game";
  json fabric =
      job({{"version", "1.20.1"}, {"loader", "Fabric"}, {"installOnly", true}, {"isolate", true}, {"gameDir", game}});
  ASSERT_TRUE(fabric["ok"].get<bool>()) << fabric.dump();
  ASSERT_EQ(fabric["installed"], "fabric-loader-0.15.11-1.20.1");
  json quilt =
      job({{"version", "1.20.1"}, {"loader", "Quilt"}, {"installOnly", true}, {"isolate", true}, {"gameDir", game}});
  ASSERT_TRUE(quilt["ok"].get<bool>()) << quilt.dump();
  ASSERT_EQ(quilt["installed"], "quilt-loader-0.26.4-1.20.1");  // the newest release, not the beta before it

  const std::string fabricDir = game + "/versions/fabric-loader-0.15.11-1.20.1";
  Result<VersionDetail> profile = FetchVersionDetailFromFile(fabricDir + "/fabric-loader-0.15.11-1.20.1.json");
  ASSERT_TRUE(profile.ok());
  EXPECT_EQ(profile->InheritsFrom, "1.20.1");
  EXPECT_TRUE(fs::is_regular_file(fabricDir + "/mods/fabric-api-0.92.2+1.20.1.jar"));
  EXPECT_FALSE(fs::exists(game + "/versions/quilt-loader-0.26.4-1.20.1/mods/fabric-api-0.92.2+1.20.1.jar"));

  fakes_->clearLog();
  json started = job({{"version", "fabric-loader-0.15.11-1.20.1"},
                      {"loader", "Fabric"},
                      {"isolate", true},
                      {"gameDir", game},
                      {"player", "Alex"}});
  ASSERT_TRUE(started["ok"].get<bool>()) << started.dump();
  FakeGameRun run;
  ASSERT_TRUE(test::waitForFakeGame(fabricDir, run));
  EXPECT_EQ(slurp(fabricDir + "/fake-loader-entry.txt"), "net.fabricmc.loader.impl.launch.knot.KnotClient");
  EXPECT_NE(std::find(run.jvm.begin(), run.jvm.end(), "-DFabricMcEmu= net.minecraft.client.main.Main "), run.jvm.end())
      << ::testing::PrintToString(run.jvm);
  for (const test::FakeRequest& r : fakes_->requests()) {
    EXPECT_NE(r.host, "meta.fabricmc.net") << r.path;
    EXPECT_EQ(r.path.find("/net/fabricmc/"), std::string::npos) << r.host << r.path;
  }

  const std::string quiltDir = game + "/versions/quilt-loader-0.26.4-1.20.1";
  json q = job({{"version", "quilt-loader-0.26.4-1.20.1"}, {"loader", "Quilt"}, {"isolate", true}, {"gameDir", game}});
  ASSERT_TRUE(q["ok"].get<bool>()) << q.dump();
  ASSERT_TRUE(test::waitForFakeGame(quiltDir, run));
  EXPECT_EQ(slurp(quiltDir + "/fake-loader-entry.txt"), "org.quiltmc.loader.impl.launch.knot.KnotClient");
}

// A loader that cannot be had fails the install with its reason: nothing is
// reported as installed, and the game's own version stays the game's.
TEST_F(LoaderPipeline, FabricFailuresFailTheInstall) {
  const std::string game = dir_ / "game";
  struct Case {
    std::function<void()> breakIt;
    std::string message;
  } cases[] = {
      {[&] {
         unpublishEverywhere("meta.fabricmc.net", "/v2/versions/loader/1.20.1/",
                             "/fabric-meta/v2/versions/loader/1.20.1/");
       },
       "获取 Fabric profile 失败: HTTP 404"},
      {[&] { test::publishFile(*fakes_, "https://meta.fabricmc.net/v2/versions/loader", "[]", false); },
       "Fabric Loader 列表为空，没有可安装的版本"},
  };
  for (const Case& c : cases) {
    c.breakIt();
    json out = job({{"version", "1.20.1"}, {"loader", "Fabric"}, {"installOnly", true}, {"gameDir", game}});
    EXPECT_FALSE(out["ok"].get<bool>()) << out.dump();
    EXPECT_EQ(out["detail"].get<std::string>().rfind(c.message, 0), 0u) << out.dump();
    EXPECT_FALSE(out.contains("installed"));
  }
  Result<VersionDetail> written = FetchVersionDetailFromFile(game + "/versions/1.20.1/1.20.1.json");
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(written->MainClass, "net.minecraft.client.main.Main");
  for (const auto& e : fs::directory_iterator(game + "/versions")) {
    EXPECT_EQ(e.path().filename().string().find("fabric"), std::string::npos) << e.path();
  }

  // An installed game version the fetched list does not hold gets no loader.
  fs::create_directories(game + "/versions/9.9");
  test::spit(game + "/versions/9.9/9.9.json", R"({"id":"9.9","mainClass":"net.minecraft.client.main.Main"})");
  json unlisted = job({{"version", "9.9"}, {"loader", "Fabric"}, {"installOnly", true}, {"gameDir", game}});
  EXPECT_FALSE(unlisted["ok"].get<bool>());
  EXPECT_EQ(unlisted["message"], "版本列表中没有 9.9，无法为它安装加载器：请先刷新版本列表");
}

// Forge up to 1.12.2 carries its own JAR with a SHA-1 and no address: only
// the installer places it. It is checked where it lies, never fetched, and
// when it is gone the player is told to reinstall.
TEST_F(LoaderPipeline, ForgeJarOnlyTheInstallerPlaces) {
  const std::string game = dir_ / "game";
  json installed = job({{"version", "1.12.2"},
                        {"loader", "Forge"},
                        {"installOnly", true},
                        {"gameDir", game},
                        {"javaPath", test::machineJava17()}});
  ASSERT_TRUE(installed["ok"].get<bool>()) << installed.dump();
  ASSERT_EQ(installed["installed"], "1.12.2-forge-14.23.5.2860");
  const std::string jar =
      game + "/libraries/net/minecraftforge/forge/1.12.2-14.23.5.2860/forge-1.12.2-14.23.5.2860.jar";

  json started = job({{"version", "1.12.2-forge-14.23.5.2860"},
                      {"loader", "Forge"},
                      {"gameDir", game},
                      {"javaPath", test::machineJava17()}});
  ASSERT_TRUE(started["ok"].get<bool>()) << started.dump();
  FakeGameRun run;
  ASSERT_TRUE(test::waitForFakeGame(game, run));
  EXPECT_NE(run.classpath.find(nativePath(jar)), std::string::npos);

  fs::remove(jar);
  fakes_->clearLog();
  json broken = job({{"version", "1.12.2-forge-14.23.5.2860"},
                     {"loader", "Forge"},
                     {"gameDir", game},
                     {"javaPath", test::machineJava17()}});
  EXPECT_FALSE(broken["ok"].get<bool>());
  EXPECT_EQ(broken["message"],
            "加载器的文件缺失或已损坏（net.minecraftforge:forge:1.12.2-14.23.5.2860），请在下载页重新安装该加载器");
  for (const test::FakeRequest& r : fakes_->requests()) {
    EXPECT_EQ(r.path.find("forge-1.12.2-14.23.5.2860.jar"), std::string::npos) << r.host << r.path;
  }
  json reinstalled = job({{"version", "1.12.2"},
                          {"loader", "Forge"},
                          {"installOnly", true},
                          {"gameDir", game},
                          {"javaPath", test::machineJava17()}});
  ASSERT_TRUE(reinstalled["ok"].get<bool>()) << reinstalled.dump();
  EXPECT_TRUE(fs::is_regular_file(jar));
}

}  // namespace
}  // namespace jev
