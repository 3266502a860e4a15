// Install and launch through the bound call, against the fake services, with
// the fake game as a real Java child process.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "core/java.h"
#include "core/java_manager.h"
#include "core/libraries.h"
#include "core/mirror.h"
#include "core/version.h"
#include "fakes/fake_services.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "support/net_helpers.h"
#include "support/game_world.h"
#include "support/start_suite.h"
#include "support/net_helpers.h"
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
using test::ScopedEnv;
using test::slurp;
using test::TempDir;

// The run's end, named after its job; the outcome comes just before it.
bool isDone(const std::string& s) { return s.rfind("window.onDone && window.onDone(", 0) == 0; }
// Starts-with test: `rfind(prefix, 0)` only looks at position 0, so it is true exactly when the
// script begins with the pushed `onOutcome` call. The tests expect this script second to last,
// just before the `onDone` script.
bool isOutcome(const std::string& s) { return s.rfind("window.onOutcome && window.onOutcome(", 0) == 0; }

// The pushed events of one run, decoded.
struct Events {
  // Every pushed script of the run except game exits, kept in push order. Tests read `back()` and
  // the one before it, so each checked run must push at least two scripts.
  std::vector<std::string> scripts;
  // The single string argument of each `onLog` and `onStatus` call, in push order.
  std::vector<std::string> logs, statuses;
  // Pairs of (percent, label) taken from the two arguments of each `onProgress` call.
  std::vector<std::pair<int, std::string>> progress;
  // Count of `onDone` scripts; every test expects exactly one per run.
  int done = 0;

  // Takes the scripts by value so each one can be moved into `scripts`. Exit scripts are dropped
  // first, so a game exit pushed at any moment never shifts the `onDone` and `onOutcome` positions
  // the tests check.
  explicit Events(std::vector<std::string> all) {
    // A started game's exit is its own event, whenever it comes.
    for (std::string& s : all)
      if (s.rfind("window.onGameExit", 0) != 0) scripts.push_back(std::move(s));
    // Each script is matched against the prefixes in order. A script that matches none, such as
    // the outcome, stays only in `scripts`.
    for (const std::string& s : scripts) {
      if (isDone(s)) {
        ++done;
      } else if (auto a = arg(s, "window.onLog && window.onLog(")) {
        // A log call has one argument, so `arg` has already unwrapped it to a plain JSON string.
        logs.push_back(a->get<std::string>());
      } else if (auto b = arg(s, "window.onStatus && window.onStatus(")) {
        statuses.push_back(b->get<std::string>());
      } else if (auto c = arg(s, "window.onProgress && window.onProgress(")) {
        // A progress call has two arguments, so `arg` returns an array. For example,
        // `window.onProgress && window.onProgress(100,"Java 21")` gives the pair (100, "Java 21").
        progress.emplace_back((*c)[0].get<int>(), (*c)[1].get<std::string>());
      }
    }
  }
  // Exact match of a whole log line.
  bool hasLog(const std::string& line) const { return std::find(logs.begin(), logs.end(), line) != logs.end(); }
  // Prefix match, for lines that end in variable detail such as an error text or a path.
  bool hasLogStarting(const std::string& prefix) const {
    return std::any_of(logs.begin(), logs.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }
  // Percent and label must match in the same event. A 100 for one label and the label at another
  // percent does not count.
  bool hasProgress(int pct, const std::string& label) const {
    return std::find(progress.begin(), progress.end(), std::make_pair(pct, label)) != progress.end();
  }

 private:
  // The arguments of a pushed call: one value, or an array of several.
  static std::optional<json> arg(const std::string& script, const std::string& prefix) {
    // Starts-with test; any other script yields nullopt.
    if (script.rfind(prefix, 0) != 0) return std::nullopt;
    // Drops the prefix and the final character (the closing parenthesis) and wraps the rest in
    // brackets, so comma-separated arguments parse as one JSON array. For example,
    // `...onLog("hi")` becomes `["hi"]`.
    json args = json::parse("[" + script.substr(prefix.size(), script.size() - prefix.size() - 1) + "]");
    // A single argument is returned bare and several are returned as the array, which is why
    // `logs` can call `get<std::string>` directly.
    return args.size() == 1 ? args[0] : args;
  }
};

// Fixture for launches through the bound call. `StartSuite` supplies `dir_`, `world_`, `fakes_`,
// `host_`, `config` and `runStart`, all of which the tests below use.
class StartGame : public test::StartSuite {
 protected:
  // Runs once for the whole suite. Only these version ids exist in the served world, which is why
  // "9.9.9" below is unknown.
  static void SetUpTestSuite() {
    // Each id listed here is started by at least one test below.
    openWorld({"1.20.1", "1.12.2", "1.21.1", "26.2", "1.16.5", "1.7.10", "1.6.4", "rd-132211"});
  }

  // Serializes the config and hands it to `runStart`. Tests that keep a game running (the hold
  // file) pass `toEnd = false`.
  Events start(const json& config, bool toEnd = true) { return startText(config.dump(), toEnd); }
  // Takes raw text so a test can send a configuration that is not valid JSON.
  Events startText(const std::string& configText, bool toEnd = true) { return Events(runStart(configText, toEnd)); }
};

// Libraries of `d` for this system: each is one classpath entry and one download.
int allowedLibraries(const VersionDetail& d) {
  // Counts only the libraries `libraryAllowed` accepts. The tests expect the classpath to hold
  // this many entries plus one for the client JAR, and the log to report this many downloads.
  return static_cast<int>(std::count_if(d.Libraries.begin(), d.Libraries.end(), libraryAllowed));
}

// A path as the game gets it on its command line: in this system's form.
using platform::nativePath;

// Keeps empty fields. Because the loop runs while `i <= size`, "a:" gives {"a", ""} and "" gives
// {""}.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  // `j` is declared without a value but is assigned in the body before the increment `i = j + 1`
  // reads it.
  for (size_t i = 0, j; i <= s.size(); i = j + 1) {
    // When no separator is left, `j` becomes the string's end, which takes the last field and then
    // ends the loop on the next check.
    j = s.find(sep, i);
    if (j == std::string::npos) j = s.size();
    out.push_back(s.substr(i, j - i));
  }
  return out;
}

// Checks the complete JVM and game argument lists for a current version, along with what it
// writes, its status, log and progress events, and where the run's events end.
TEST_F(StartGame, ModernVersionRunsTheGameWithItsFullCommandLine) {
  const std::string game = dir_ / "game";
  json cfg = config("1.20.1", game);
  // The uuid, token and account type set here come back as `--uuid`, `--accessToken` and
  // `--userType msa` below.
  cfg["uuid"] = "0123456789abcdef0123456789abcdef";
  cfg["accessToken"] = "token-abc";
  cfg["accountType"] = "msa";
  // Free-form JVM arguments with CRLF, blank lines and indentation. The expected list shows them
  // split per line, blanks dropped, trimmed, and `${natives_directory}` left as written rather
  // than substituted. They are placed after the library path and before the log4j flag.
  cfg["jvmArgs"] = "-Dtest.extra=1\r\n   \r\n  -Dtest.second=${natives_directory}\n";
  Events ev = start(cfg);

  FakeGameRun run;
  // The fake game records its command line; the run's logs are printed if it never appears.
  ASSERT_TRUE(test::waitForFakeGame(game, run)) << ::testing::PrintToString(ev.logs);
  // No memory is set in this config, so `-Xmx1024m -Xms256m` are what an unset config yields.
  EXPECT_EQ(run.jvm, (std::vector<std::string>{
                         "-Xmx1024m", "-Xms256m", "-Dfile.encoding=UTF-8", "-Dsun.jnu.encoding=UTF-8",
                         "-Dsun.stdout.encoding=UTF-8", "-Dsun.stderr.encoding=UTF-8", "-Dstdout.encoding=UTF-8",
                         "-Dstderr.encoding=UTF-8", "-Djava.library.path=" + run.libraryPath, "-Dtest.extra=1",
                         "-Dtest.second=${natives_directory}",
                         "-Dlog4j.configurationFile=" + game + "/assets/log_configs/client-1.12.xml"}));
  EXPECT_EQ(run.mainClass, "net.minecraft.client.main.Main");
  // The working directory is the game directory, in this system's path form.
  EXPECT_EQ(run.cwd, nativePath(game));
  // Expected game arguments for this version, in order; the asset index "5" is the id served for
  // 1.20.1 here.
  EXPECT_EQ(run.args, (std::vector<std::string>{"--username",    "Steve",
                                                "--version",     "1.20.1",
                                                "--gameDir",     nativePath(game),
                                                "--assetsDir",   nativePath(game + "/assets"),
                                                "--assetIndex",  "5",
                                                "--uuid",        "0123456789abcdef0123456789abcdef",
                                                "--accessToken", "token-abc",
                                                "--clientId",    "0",
                                                "--xuid",        "0",
                                                "--userType",    "msa",
                                                "--versionType", "release"}));

  // Classpath: the client JAR first, every library of this system after it,
  // separated as the system does (":", ";" on Windows), all present.
  Result<VersionDetail> served = decodeVersionDetail(world_->versionJSON("1.20.1"));
  // The served document is the reference for both the classpath size and the written version JSON.
  ASSERT_TRUE(served.ok());
  // The separator constant is a string; its first character is the split separator.
  std::vector<std::string> cp = split(run.classpath, platform::kClasspathSeparator[0]);
  const int tasks = allowedLibraries(*served);
  // For example, 40 allowed libraries means 41 entries.
  ASSERT_EQ(cp.size(), static_cast<size_t>(tasks) + 1);
  EXPECT_EQ(cp.front(), nativePath(game + "/versions/1.20.1/1.20.1.jar"));
  // Each entry must be a file already on disk when the game starts.
  for (const std::string& entry : cp) EXPECT_TRUE(fs::is_regular_file(entry)) << entry;

  // Natives: exactly this system's native libraries (natives-linux .so,
  // natives-windows .dll), in a folder of this run's own.
  EXPECT_EQ(run.libraryPath.rfind(nativePath(game + "/natives/"), 0), 0u) << run.libraryPath;
  std::set<std::string> expected = world_->systemNatives("1.20.1");
  // The set comparison checks the names; the size check that follows catches duplicates the set
  // would hide.
  EXPECT_EQ(std::set<std::string>(run.natives.begin(), run.natives.end()), expected);
  EXPECT_EQ(run.natives.size(), expected.size());
  // Pins the world's 1.20.1 natives for this system at 7, so an empty expectation cannot pass.
  EXPECT_EQ(expected.size(), 7u);

  // The three option lines written before a launch.
  EXPECT_EQ(slurp(game + "/options.txt"), "lang:zh_CN\nonboardAccessibility:false\ntutorialStep:none\n");
  // The written JSON is the re-encoding of the decoded document, not the served bytes.
  EXPECT_EQ(slurp(game + "/versions/1.20.1/1.20.1.json"), encodeVersionDetail(*served));

  EXPECT_EQ(slurp(game + "/assets/log_configs/client-1.12.xml"), world_->loggingConfig("1.20.1"));
  // Includes the Java check because this config names no `javaPath`; the legacy test sets one and
  // has no such status.
  EXPECT_EQ(ev.statuses, (std::vector<std::string>{"下载客户端", "下载资源文件", "检查 Java", "启动中", "已启动"}));
  // The count lines derive from `tasks`: with 40, the log reads "下载 依赖 依赖 40 项..." and "classpath
  // 共 41 项". The doubled word is matched as it stands.
  for (const std::string& line :
       {std::string(50, '='), std::string(">>> 启动 1.20.1 (Vanilla) 玩家=Steve"), std::string("下载客户端 JAR ..."),
        "版本 JSON 已写入: " + game + "/versions/1.20.1/1.20.1.json", std::string("构建 classpath ..."),
        "下载 依赖 依赖 " + std::to_string(tasks) + " 项...", "classpath 共 " + std::to_string(tasks + 1) + " 项",
        std::string("并发下载资源文件 ..."), std::string("资源文件下载完成"), std::string("游戏进程已拉起 ✔")}) {
    EXPECT_TRUE(ev.hasLog(line)) << line;
  }
  // Each download phase must report completion at 100: client JAR, libraries as n/n, and all 12
  // assets.
  EXPECT_TRUE(ev.hasProgress(100, "1.20.1.jar"));
  EXPECT_TRUE(ev.hasProgress(100, "依赖 依赖 " + std::to_string(tasks) + "/" + std::to_string(tasks)));
  EXPECT_TRUE(ev.hasProgress(100, "资源 12/12"));
  EXPECT_EQ(ev.done, 1);
  // The run ends with `onDone`, and its outcome comes immediately before it.
  EXPECT_TRUE(isDone(ev.scripts.back())) << ev.scripts.back();
  EXPECT_TRUE(isOutcome(ev.scripts[ev.scripts.size() - 2])) << ev.scripts[ev.scripts.size() - 2];
}

// A second start of an installed version must fetch no asset, library or client JAR again.
TEST_F(StartGame, SecondLaunchTransfersNoAssetAndNoVerifiedLibrary) {
  const std::string game = dir_ / "game";
  Events first = start(config("1.20.1", game));
  FakeGameRun run;
  ASSERT_TRUE(test::waitForFakeGame(game, run));
  // Removing the first run's output file makes the next wait see only the second game.
  fs::remove(game + "/fake-game-output.txt");
  // After this, `requests()` lists only what the second start asked for.
  fakes_->clearLog();

  Events second = start(config("1.20.1", game));
  ASSERT_TRUE(test::waitForFakeGame(game, run));
  EXPECT_TRUE(second.hasLog("游戏进程已拉起 ✔"));
  int transfers = 0;
  for (const test::FakeRequest& r : fakes_->requests()) {
    // A request counts as an asset or library by its upstream host or by a mirror's path prefix.
    bool asset = r.host == "resources.download.minecraft.net" || r.path.rfind("/assets/", 0) == 0;
    bool library = r.host == "libraries.minecraft.net" || r.path.rfind("/maven/", 0) == 0;
    bool clientJar = r.path.find("/client.jar") != std::string::npos;
    if (asset || library || clientJar) {
      ++transfers;
      // Each repeated transfer is reported by name, besides the final count.
      ADD_FAILURE() << "transferred again: " << r.host << r.path;
    }
  }
  EXPECT_EQ(transfers, 0);
  EXPECT_EQ(second.done, 1);
}

// Checks an isolated legacy start: its own game directory, the classifier natives and the legacy
// account arguments.
TEST_F(StartGame, LegacyVersionStartsWithItsClassifierNatives) {
  const std::string root = dir_ / "game";
  json cfg = config("1.12.2", root);
  // With `isolate` set, the game directory becomes `<root>/versions/1.12.2` while assets stay
  // under the root, as the expected `--gameDir` and `--assetsDir` show.
  cfg["isolate"] = true;
  // A given Java path skips the Java check status.
  cfg["javaPath"] = test::machineJava17();
  cfg["accountType"] = "MSA";  // only exactly "msa" is a Microsoft account
  Events ev = start(cfg);

  const std::string game = root + "/versions/1.12.2";
  FakeGameRun run;
  ASSERT_TRUE(test::waitForFakeGame(game, run)) << ::testing::PrintToString(ev.logs);
  // No library may have failed; a partial install would still reach the game.
  EXPECT_FALSE(ev.hasLogStarting("部分依赖下载失败"));
  EXPECT_EQ(run.cwd, nativePath(game));
  std::set<std::string> expected = world_->systemNatives("1.12.2");
  // Pins this system's three classifier natives in the served world.
  EXPECT_EQ(expected, (std::set<std::string>{"libjinput-platform.so", "liblwjgl-platform.so", "libtext2speech.so"}));
  EXPECT_EQ(std::set<std::string>(run.natives.begin(), run.natives.end()), expected);
  // With no real account the uuid is 32 zeros, the token is "0" and the user type is "legacy".
  // This version gets no `--clientId` or `--xuid`.
  EXPECT_EQ(run.args, (std::vector<std::string>{"--username", "Steve", "--version", "1.12.2", "--gameDir",
                                                nativePath(game), "--assetsDir", nativePath(root + "/assets"),
                                                "--assetIndex", "1.12", "--uuid", std::string(32, '0'), "--accessToken",
                                                "0", "--userType", "legacy", "--versionType", "release"}));
  EXPECT_EQ(slurp(game + "/options.txt"), "lang:zh_CN\nonboardAccessibility:false\ntutorialStep:none\n");
  // The options file goes only to the isolated directory, never to the root.
  EXPECT_FALSE(fs::exists(root + "/options.txt"));
  EXPECT_EQ(ev.statuses, (std::vector<std::string>{"下载客户端", "下载资源文件", "启动中", "已启动"}));
  EXPECT_EQ(ev.done, 1);
  EXPECT_TRUE(isDone(ev.scripts.back())) << ev.scripts.back();
  EXPECT_TRUE(isOutcome(ev.scripts[ev.scripts.size() - 2])) << ev.scripts[ev.scripts.size() - 2];
}

// Checks that Java 21 is provisioned when the machine offers only Java 17.
TEST_F(StartGame, Java21IsProvisionedWhenOnlyJava17IsInstalled) {
  // `machineJava17()` names the java executable; two parents up is the JDK root, e.g.
  // "/jdk17/bin/java" gives "/jdk17".
  const std::string jdk17 = fs::path(test::machineJava17()).parent_path().parent_path().generic_string();
  // HOME, JAVA_HOME and PATH point only at Java 17, so a Java 21 lookup finds nothing on a typical
  // machine.
  ScopedEnv home("HOME", dir_ / "home");
  ScopedEnv javaHome("JAVA_HOME", jdk17);
  ScopedEnv path("PATH", jdk17 + "/bin");
  // If a Java 21 can still be found, provisioning would not happen, so the test skips.
  if (!FindJava(21).empty()) GTEST_SKIP() << "this machine has a Java 21 installed";

  const std::string game = dir_ / "game";
  Events ev = start(config("1.21.1", game));
  FakeGameRun run;
  ASSERT_TRUE(test::waitForFakeGame(game, run)) << ::testing::PrintToString(ev.logs);

  const std::string java = game + "/runtime/java-21/bin/java";
  // The fake game records which runtime ran it.
  EXPECT_EQ(run.runtime, java);  // the provisioned runtime started the game
  struct stat st;
  ASSERT_EQ(stat(java.c_str(), &st), 0);
  // The mode is masked to its permission bits: the executable is 0755.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  ASSERT_EQ(stat((game + "/runtime/java-21/release").c_str(), &st), 0);
  // The plain `release` file is 0644.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // The link is kept as a relative link, and reading through it reaches its target's content.
  EXPECT_TRUE(fs::is_symlink(game + "/runtime/java-21/lib/libjli.so"));
  EXPECT_EQ(fs::read_symlink(game + "/runtime/java-21/lib/libjli.so"), "jli/libjli.so");
  EXPECT_EQ(slurp(game + "/runtime/java-21/lib/libjli.so"), "ELF fake libjli");
  EXPECT_TRUE(ev.hasProgress(100, "Java 21"));
  EXPECT_EQ(ev.statuses, (std::vector<std::string>{"下载客户端", "下载资源文件", "检查 Java", "启动中", "已启动"}));
  EXPECT_EQ(ev.done, 1);
  EXPECT_TRUE(isDone(ev.scripts.back())) << ev.scripts.back();
  EXPECT_TRUE(isOutcome(ev.scripts[ev.scripts.size() - 2])) << ev.scripts[ev.scripts.size() - 2];
}

// The newest document asks for Java 25, which no fallback row names: the
// runtime index itself must lead to it.
TEST_F(StartGame, Java25VersionStartsOnJava25) {
  // The JDK root of the machine's Java 17, as in the Java 21 test.
  const std::string jdk17 = fs::path(test::machineJava17()).parent_path().parent_path().generic_string();
  ScopedEnv home("HOME", dir_ / "home");
  ScopedEnv javaHome("JAVA_HOME", jdk17);
  ScopedEnv path("PATH", jdk17 + "/bin");
  // A Java 25 installed on the machine is taken as it is; else one is provisioned.
  const bool system25 = !FindJava(25).empty();

  const std::string game = dir_ / "game";
  Events ev = start(config("26.2", game));
  FakeGameRun run;
  ASSERT_TRUE(test::waitForFakeGame(game, run)) << ::testing::PrintToString(ev.logs);
  if (system25) {
    // The machine's Java 25 leaves the recorded runtime empty and creates no provisioned folder.
    EXPECT_EQ(run.runtime, "");
    EXPECT_FALSE(fs::exists(game + "/runtime/java-25"));
  } else {
    // The provisioned runtime under the game directory, named by the platform constant.
    EXPECT_EQ(run.runtime, nativePath(game + "/runtime/java-25/bin/" + platform::kGameJavaExecutable));
    EXPECT_TRUE(ev.hasProgress(100, "Java 25"));
  }
  EXPECT_EQ(run.mainClass, "net.minecraft.client.main.Main");
  // Version 26.2 gets asset index "32" and, with no account type set, no `--userType`.
  EXPECT_EQ(run.args, (std::vector<std::string>{"--username",    "Steve",
                                                "--version",     "26.2",
                                                "--gameDir",     nativePath(game),
                                                "--assetsDir",   nativePath(game + "/assets"),
                                                "--assetIndex",  "32",
                                                "--uuid",        std::string(32, '0'),
                                                "--accessToken", "0",
                                                "--clientId",    "0",
                                                "--xuid",        "0",
                                                "--versionType", "release"}));
  Result<VersionDetail> served = decodeVersionDetail(world_->versionJSON("26.2"));
  ASSERT_TRUE(served.ok());
  std::vector<std::string> cp = split(run.classpath, platform::kClasspathSeparator[0]);
  // Same classpath rule as 1.20.1: allowed libraries plus the client JAR.
  ASSERT_EQ(cp.size(), static_cast<size_t>(allowedLibraries(*served)) + 1);
  EXPECT_EQ(cp.front(), nativePath(game + "/versions/26.2/26.2.jar"));
  for (const std::string& entry : cp) EXPECT_TRUE(fs::is_regular_file(entry)) << entry;
  std::set<std::string> expected = world_->systemNatives("26.2");
  // Pins the natives count for 26.2 at 12.
  EXPECT_EQ(expected.size(), 12u);
  EXPECT_EQ(std::set<std::string>(run.natives.begin(), run.natives.end()), expected);
  EXPECT_FALSE(ev.hasLogStarting("部分依赖下载失败"));
  EXPECT_EQ(ev.done, 1);
  EXPECT_TRUE(isDone(ev.scripts.back())) << ev.scripts.back();
  EXPECT_TRUE(isOutcome(ev.scripts[ev.scripts.size() - 2])) << ev.scripts[ev.scripts.size() - 2];

  // Provisioning itself, whatever this machine has installed.
  JavaManager jm = NewJavaManager(dir_ / "runtime", NewDownloader());
  Result<JavaRuntimeInfo> java25 = jm.downloadJava(25, nullptr);
  ASSERT_TRUE(java25.ok()) << java25.error().message();
  EXPECT_EQ(java25->Path, dir_ / "runtime/java-25/bin/" + platform::kJavaExecutable);
  // The provisioned `release` file and the version reported by the runtime both give 25.
  EXPECT_EQ(slurp(dir_ / "runtime/java-25/release"), "JAVA_VERSION=\"25.0.1\"\n");
  EXPECT_EQ(javaMajorVersion(java25->Path), 25);
}

// Checks that an install-only run installs through the Java check and starts nothing.
TEST_F(StartGame, InstallOnlyStopsAfterJavaAndStartsNothing) {
  const std::string game = dir_ / "game";
  json cfg = config("1.20.1", game);
  cfg["installOnly"] = true;
  Events ev = start(cfg);
  EXPECT_TRUE(ev.hasLog(">>> 安装 1.20.1 (Vanilla)"));
  // The final log line is the install completion, with the version id.
  EXPECT_EQ(ev.logs.back(), "安装完成 ✔ 1.20.1");
  // The statuses end with "安装完成" instead of the launch statuses.
  EXPECT_EQ(ev.statuses, (std::vector<std::string>{"下载客户端", "下载资源文件", "检查 Java", "安装完成"}));
  // Launching writes options.txt and the natives directory before the child starts.
  EXPECT_FALSE(fs::exists(game + "/options.txt"));
  EXPECT_FALSE(fs::exists(game + "/natives"));
  // The client JAR is still installed.
  EXPECT_TRUE(fs::is_regular_file(game + "/versions/1.20.1/1.20.1.jar"));
  EXPECT_EQ(ev.done, 1);
  EXPECT_TRUE(isDone(ev.scripts.back())) << ev.scripts.back();
  EXPECT_TRUE(isOutcome(ev.scripts[ev.scripts.size() - 2])) << ev.scripts[ev.scripts.size() - 2];
}

// Checks that an unknown id ends the run with one log line, no directory and no network request.
TEST_F(StartGame, UnknownVersionEndsBeforeWritingAnything) {
  const std::string game = dir_ / "game";
  Events ev = start(config("9.9.9", game));
  EXPECT_EQ(ev.logs, std::vector<std::string>{"找不到版本: 9.9.9"});
  // Not even the game directory is created.
  EXPECT_FALSE(fs::exists(game));
  EXPECT_EQ(ev.done, 1);
  EXPECT_TRUE(isDone(ev.scripts.back())) << ev.scripts.back();
  EXPECT_TRUE(isOutcome(ev.scripts[ev.scripts.size() - 2])) << ev.scripts[ev.scripts.size() - 2];
  // The unknown id is rejected before any request is made.
  EXPECT_EQ(fakes_->requests().size(), 0u);
}

// Checks that unparseable configuration text ends the run with a single log line.
TEST_F(StartGame, BadConfigurationEndsTheRun) {
  Events ev = startText("{not json");
  ASSERT_EQ(ev.logs.size(), 1u);
  // Only the message prefix is fixed; the parser's detail follows it.
  EXPECT_EQ(ev.logs[0].rfind("配置解析失败: ", 0), 0u);
  EXPECT_EQ(ev.done, 1);
  EXPECT_TRUE(isDone(ev.scripts.back())) << ev.scripts.back();
  EXPECT_TRUE(isOutcome(ev.scripts[ev.scripts.size() - 2])) << ev.scripts[ev.scripts.size() - 2];
}

// A library missing everywhere ends the start with the count of missing
// files and the reason, before any game starts; the next start repairs it.
TEST_F(StartGame, MissingLibrariesEndTheStartAndTheNextStartRepairs) {
  // The one library that will be unavailable from every source.
  const std::string path = "/com/mojang/brigadier/1.1.8/brigadier-1.1.8.jar";
  // 404 from the upstream, then from each mirror under its `/maven` prefix, so no source has the
  // file.
  fakes_->fault("libraries.minecraft.net", test::Fault::NotFound, path);
  for (const char* mirror : {"bmclapi2.bangbang93.com", "bmclapi.bangbang93.com", "download.mcbbs.net"}) {
    fakes_->fault(mirror, test::Fault::NotFound, std::string("/maven") + path);
  }
  const std::string game = dir_ / "game";
  json cfg = config("1.20.1", game);
  // Out-of-range memory values: the repaired start below shows them becoming `-Xmx2048m` and
  // `-Xms512m`, not the 1024/256 an unset config gets.
  cfg["maxMem"] = 0;
  cfg["minMem"] = -5;
  Events ev = start(cfg);
  EXPECT_TRUE(ev.hasLogStarting("部分依赖下载失败: 部分文件下载失败: "));
  // The count of missing files is 1, matching the single faulted library.
  EXPECT_TRUE(ev.hasLogStarting("安装未完成，缺少 1 个文件: ")) << ev.logs.back();
  // The last log line carries the HTTP reason.
  EXPECT_NE(ev.logs.back().find("HTTP 404"), std::string::npos) << ev.logs.back();
  EXPECT_FALSE(ev.hasLog("游戏进程已拉起 ✔"));
  // No output file means the fake game never ran.
  EXPECT_FALSE(fs::exists(game + "/fake-game-output.txt"));
  EXPECT_EQ(ev.done, 1);
  EXPECT_TRUE(isDone(ev.scripts.back())) << ev.scripts.back();
  // The outcome reports failure.
  EXPECT_NE(ev.scripts[ev.scripts.size() - 2].find("\"ok\":false"), std::string::npos)
      << ev.scripts[ev.scripts.size() - 2];

  // With faults cleared, the same config installs the missing library and starts.
  fakes_->clearFaults();
  Events again = start(cfg);
  FakeGameRun run;
  ASSERT_TRUE(test::waitForFakeGame(game, run));
  ASSERT_GE(run.jvm.size(), 2u);
  EXPECT_EQ(run.jvm[0], "-Xmx2048m");
  EXPECT_EQ(run.jvm[1], "-Xms512m");
  // The repaired library is now on the classpath.
  EXPECT_NE(run.classpath.find("brigadier-1.1.8.jar"), std::string::npos);
  EXPECT_TRUE(again.hasLog("游戏进程已拉起 ✔"));
  EXPECT_EQ(again.done, 1);
}

// A library damaged behind the verified-files record (same size, same time)
// is taken as it is by a start, and fetched again by a repair.
TEST_F(StartGame, ARepairReadsEveryFileAgainAndFetchesTheDamagedOne) {
  // Checks that a normal start trusts a file the verified-files record still matches, and that
  // only a repair reads and fetches it again.
  const std::string game = dir_ / "game";
  start(config("1.20.1", game));
  FakeGameRun run;
  ASSERT_TRUE(test::waitForFakeGame(game, run));
  const std::string lib = game + "/libraries/com/mojang/brigadier/1.1.8/brigadier-1.1.8.jar";
  const std::string good = slurp(lib);
  ASSERT_FALSE(good.empty());
  // Alters the installed library while keeping its write time, so the record sees it as unchanged.
  ASSERT_TRUE(test::damageKeepingWriteTime(lib, good.size() / 2));
  // Counts requests, to any host, whose path names the library.
  auto libraryGets = [&] {
    int n = 0;
    for (const test::FakeRequest& r : fakes_->requests()) n += r.path.find("brigadier-1.1.8.jar") != std::string::npos;
    return n;
  };

  fs::remove(game + "/fake-game-output.txt");
  // From here on, only the second start's requests are counted.
  fakes_->clearLog();
  start(config("1.20.1", game));
  ASSERT_TRUE(test::waitForFakeGame(game, run));
  // A normal start trusted the record: no fetch, and the file stays damaged.
  EXPECT_EQ(libraryGets(), 0);
  EXPECT_NE(slurp(lib), good);

  fs::remove(game + "/fake-game-output.txt");
  json cfg = config("1.20.1", game);
  // `repair` makes the start re-read every file, so the damaged one is found and fetched.
  cfg["repair"] = true;
  Events repaired = start(cfg);
  ASSERT_TRUE(test::waitForFakeGame(game, run));
  EXPECT_GE(libraryGets(), 1);
  // The repaired file has the original bytes again.
  EXPECT_EQ(slurp(lib), good);
  EXPECT_TRUE(repaired.hasLog("游戏进程已拉起 ✔"));
}

// A game that dies of a known cause: its exit names the cause, the lines
// that showed it and what the page can do about it.
TEST_F(StartGame, AGameThatDiesOfAKnownCauseIsDiagnosed) {
  // Checks that a crash with a recognizable log is diagnosed in the exit event.
  const std::string game = dir_ / "game";
  fs::create_directories(game);
  // These files steer the fake game: exit with code 1 after printing the stored crash log, whose
  // class-version line the diagnosis must quote.
  test::spit(game + "/fake-game-exit", "1");
  test::spit(game + "/fake-game-print",
             slurp(std::string(JEV_SOURCE_DIR) + "/tests/data/crashes/java-class-version.log"));
  const std::string prefix = "window.onGameExit && window.onGameExit(";
  // Finds the first game-exit script, which `Events` would have filtered out.
  auto exitScript = [&](const std::vector<std::string>& s) {
    return std::find_if(s.begin(), s.end(), [&](const std::string& x) { return x.rfind(prefix, 0) == 0; });
  };
  start(config("1.20.1", game));
  // The exit can arrive after `start` returns, so the test waits on the host's script list.
  ASSERT_TRUE(host_.waitFor([&](const std::vector<std::string>& s) { return exitScript(s) != s.end(); }, 120));
  std::vector<std::string> all = host_.scripts();
  const std::string& script = *exitScript(all);
  // The exit event has one object argument, so the text between the parentheses parses directly.
  json exit = json::parse(script.substr(prefix.size(), script.size() - prefix.size() - 1));
  EXPECT_EQ(exit["code"], 1);
  EXPECT_EQ(exit["crashed"], true);
  const json& d = exit["diagnosis"];
  ASSERT_TRUE(d.is_object()) << exit.dump();
  // The diagnosis names the cause, a title, the action the page offers and its subject, Java "21".
  EXPECT_EQ(d["cause"], "javaVersion");
  EXPECT_EQ(d["title"], "需要 Java 21");
  EXPECT_EQ(d["action"], "javaAuto");
  EXPECT_EQ(d["subject"], "21");
  ASSERT_FALSE(d["lines"].empty());
  // The quoted lines must include the one that showed the cause.
  EXPECT_NE(d["lines"].dump().find("class file version 65.0"), std::string::npos) << d.dump();
}

// The arguments of every pushed `handler` call after script `from`.
std::vector<json> pushedArgs(const std::vector<std::string>& scripts, const std::string& handler, size_t from = 0) {
  // Matches the `window.X && window.X(` form in which every handler is pushed.
  const std::string prefix = "window." + handler + " && window." + handler + "(";
  std::vector<json> out;
  // Starting at `from` skips scripts pushed before a test's own runs.
  for (size_t i = from; i < scripts.size(); ++i) {
    const std::string& s = scripts[i];
    // Unlike `Events::arg`, the arguments are always wrapped as an array, so callers index `[0]`
    // even for one argument.
    if (s.rfind(prefix, 0) == 0)
      out.push_back(json::parse("[" + s.substr(prefix.size(), s.size() - prefix.size() - 1) + "]"));
  }
  return out;
}

// The file names and sizes in `dir`.
std::map<std::string, uintmax_t> filesIn(const std::string& dir) {
  // Maps each file name to its size. Comparing two snapshots shows whether a natives folder was
  // touched.
  std::map<std::string, uintmax_t> out;
  // Non-recursive: only direct entries of `dir`.
  for (const auto& e : fs::directory_iterator(dir)) out[e.path().filename().string()] = e.file_size();
  return out;
}

// While a version's game plays, a second start of it is refused with the
// reason unless the player confirmed it ("again"); a confirmed one plays in
// natives of its own and the first game's stay as they were. Each game's
// output and exit line reach the page under its job; a game that ends with 0
// ended normally, however soon; its natives go, and the version starts again
// without asking.
TEST_F(StartGame, ASecondStartOfAPlayingVersionIsRefusedUnlessConfirmed) {
  // Checks refusal of a second start while a game plays, a confirmed second game, per-job output
  // and exit events, natives cleanup, and a later unconfirmed start.
  const std::string game = dir_ / "game";
  fs::create_directories(game);
  // The hold file keeps the fake game running until it is removed below.
  test::spit(game + "/fake-game-hold", "");
  json cfg = config("1.20.1", game);
  cfg["job"] = "launch-1";
  // Scripts pushed so far, so the waits below count only this test's events.
  const size_t before = host_.scripts().size();
  // `toEnd` is false because the game stays running.
  start(cfg, false);
  FakeGameRun first;
  ASSERT_TRUE(test::waitForFakeGame(game, first));
  // Lets the next wait find the confirmed game's output rather than the first game's.
  fs::remove(game + "/fake-game-output.txt");
  const std::map<std::string, uintmax_t> firstNatives = filesIn(first.libraryPath);
  // The first game's natives, recorded to show later that the second game leaves them unchanged.
  ASSERT_EQ(firstNatives.size(), world_->systemNatives("1.20.1").size());

  cfg["job"] = "launch-2";
  // Same version with a new job and no confirmation: refused.
  Events refused = start(cfg, false);
  std::vector<json> outcome = pushedArgs(refused.scripts, "onOutcome");
  ASSERT_EQ(outcome.size(), 1u);
  // The outcome carries `ok:false` and the reason shown to the player.
  EXPECT_EQ(outcome[0][0]["ok"], false);
  EXPECT_EQ(outcome[0][0]["message"], "版本 1.20.1 正在运行中，没有再启动一个");
  EXPECT_FALSE(refused.hasLog("游戏进程已拉起 ✔"));

  cfg["job"] = "launch-3";
  // `again` marks the player's confirmation.
  cfg["again"] = true;
  Events again = start(cfg, false);
  FakeGameRun second;
  ASSERT_TRUE(test::waitForFakeGame(game, second)) << ::testing::PrintToString(again.logs);
  // The confirmed game gets a natives folder of its own, and the first one's files are unchanged.
  EXPECT_NE(second.libraryPath, first.libraryPath);
  EXPECT_EQ(filesIn(first.libraryPath), firstNatives);

  // Releases both held games.
  fs::remove(game + "/fake-game-hold");
  auto exits = [&](const std::vector<std::string>& s) { return pushedArgs(s, "onGameExit", before).size(); };
  // Two exits are expected, for launch-1 and launch-3; launch-2 never started.
  ASSERT_TRUE(host_.waitFor([&](const std::vector<std::string>& s) { return exits(s) == 2; }, 60));
  std::vector<std::string> all = host_.scripts();
  for (const json& e : pushedArgs(all, "onGameExit", before)) {
    EXPECT_EQ(e[0]["code"], 0) << e.dump();
    EXPECT_EQ(e[0]["crashed"], false) << e.dump();
  }
  std::map<std::string, std::vector<std::string>> printed;
  // Each output event has two arguments, the job id and an array of lines, grouped here per job.
  for (const json& o : pushedArgs(all, "onGameOutput", before))
    for (const json& line : o[1]) printed[o[0].get<std::string>()].push_back(line.get<std::string>());
  // The refused job printed nothing.
  EXPECT_EQ(printed.count("launch-2"), 0u);
  // Each started job printed exactly three lines: its start line naming its own natives folder, a
  // stop line, and the exit line with code 0 and a run time.
  for (const auto& [job, run] : {std::pair{"launch-1", &first}, std::pair{"launch-3", &second}}) {
    const std::vector<std::string>& lines = printed[job];
    ASSERT_EQ(lines.size(), 3u) << job << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "Fake game: playing in " + run->libraryPath);
    EXPECT_EQ(lines[1], "Fake game: stopping");
    EXPECT_EQ(lines[2].rfind("[JEV] 游戏已退出，退出码 0，运行 ", 0), 0u) << lines[2];
    // A game's natives folder is removed after it exits.
    EXPECT_FALSE(fs::exists(run->libraryPath)) << run->libraryPath;
  }

  // With no game running, a start without confirmation is no longer refused.
  cfg.erase("again");
  cfg["job"] = "launch-4";
  Events later = start(cfg);
  EXPECT_TRUE(later.hasLog("游戏进程已拉起 ✔"));
}

// A game whose first process starts the real one and exits 0 is still
// playing: the run ends with the last of them. (Its own suite: the Windows
// suite's recorder Java does not start a second process.)
class GameHandOver : public StartGame {};

// Checks that a run whose first process hands over to a second lasts until that second process
// ends.
TEST_F(GameHandOver, ARunLastsUntilTheProcessTheFirstStartedEnds) {
  const std::string game = dir_ / "game";
  fs::create_directories(game);
  test::spit(game + "/fake-game-hold", "");
  // The fork file makes the fake game start another process and exit 0, while the hold file keeps
  // that second process alive.
  test::spit(game + "/fake-game-fork", "");
  json cfg = config("1.20.1", game);
  cfg["job"] = "launch-fork";
  const size_t before = host_.scripts().size();
  start(cfg, false);
  auto printed = [&](const std::vector<std::string>& s) {
    std::vector<std::string> lines;
    for (const json& o : pushedArgs(s, "onGameOutput", before))
      for (const json& line : o[1]) lines.push_back(line.get<std::string>());
    return lines;
  };
  auto has = [](const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  FakeGameRun run;
  ASSERT_TRUE(test::waitForFakeGame(game, run));
  // This line appears when the first process has exited while the game still runs.
  ASSERT_TRUE(host_.waitFor(
      [&](const std::vector<std::string>& s) { return has(printed(s), "[JEV] 游戏的启动进程已退出，游戏仍在运行"); },
      60));
  // No exit event yet: the run is not over.
  EXPECT_TRUE(pushedArgs(host_.scripts(), "onGameExit", before).empty());
  // still running: a second start asks first
  cfg["job"] = "launch-again";
  // Still counted as running, so an unconfirmed start is refused.
  Events refused = start(cfg, false);
  std::vector<json> outcome = pushedArgs(refused.scripts, "onOutcome");
  ASSERT_EQ(outcome.size(), 1u);
  EXPECT_EQ(outcome[0][0]["message"], "版本 1.20.1 正在运行中，没有再启动一个");

  fs::remove(game + "/fake-game-hold");
  ASSERT_TRUE(host_.waitFor(
      [&](const std::vector<std::string>& s) { return !pushedArgs(s, "onGameExit", before).empty(); }, 60));
  std::vector<json> exits = pushedArgs(host_.scripts(), "onGameExit", before);
  // Exactly one exit arrives, with code 0, after the held process ends.
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0][0]["code"], 0);
  EXPECT_EQ(exits[0][0]["crashed"], false);
  std::vector<std::string> lines = printed(host_.scripts());
  // Both processes' lines reach the page under the same job.
  EXPECT_TRUE(has(lines, "Fake game: handed over")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(has(lines, "Fake game: stopping")) << ::testing::PrintToString(lines);
}

// A full disk is named as the reason, not a mirror's later answer.
TEST_F(StartGame, AFullDiskIsNamedAndNothingStarts) {
  // Checks that a full disk is reported as the reason and no game starts.
  const std::string game = dir_ / "game";
  const std::string libraries = game + "/libraries/";
  // Every write under `<game>/libraries/` fails with ENOSPC; other operations return 0.
  platform::setFileFaultHook([&](platform::FileOp op, const std::string& p) {
    return op == platform::FileOp::Write && p.rfind(libraries, 0) == 0 ? ENOSPC : 0;
  });
  Events ev = start(config("1.20.1", game));
  // The hook is cleared straight after the run, before any assertion can return early.
  platform::setFileFaultHook({});
  ASSERT_FALSE(ev.logs.empty());
  EXPECT_TRUE(ev.hasLogStarting("安装未完成，缺少 ")) << ev.logs.back();
  // The last log line carries the system's text for ENOSPC.
  EXPECT_NE(ev.logs.back().find("No space left on device"), std::string::npos) << ev.logs.back();
  EXPECT_FALSE(ev.hasLog("游戏进程已拉起 ✔"));
  EXPECT_EQ(ev.done, 1);
}

// Server errors sprinkled over a real install: either every file arrives and
// verifies and the game starts, or the start ends naming what is missing.
TEST_F(StartGame, ScatteredServerErrorsNeverEndInAFalseSuccess) {
  // Checks that injected server errors lead either to a verified install and a start or to a
  // report of what is missing, never both or neither.
  const std::string game = dir_ / "game";
  for (const char* host : {"libraries.minecraft.net", "resources.download.minecraft.net", "bmclapi2.bangbang93.com",
                           "bmclapi.bangbang93.com", "download.mcbbs.net"}) {
    // The same server-error fault on every upstream and mirror host, for any path.
    fakes_->fault(host, test::Fault::ServerError, "", 40);
  }
  Events ev = start(config("1.20.1", game));
  bool started = ev.hasLog("游戏进程已拉起 ✔");
  bool incomplete = ev.hasLogStarting("安装未完成，缺少 ");
  // Exactly one of the two endings must occur.
  EXPECT_NE(started, incomplete) << ev.logs.back();
  if (started) {
    FakeGameRun run;
    ASSERT_TRUE(test::waitForFakeGame(game, run));
    // When the game started, each library on disk must match the SHA-1 the served JSON gives for
    // it.
    for (const json& lib : json::parse(world_->versionJSON("1.20.1"))["libraries"]) {
      const json artifact = lib.value("downloads", json::object()).value("artifact", json::object());
      // Entries without an artifact path are skipped.
      if (!artifact.contains("path")) continue;
      std::string file = game + "/libraries/" + artifact["path"].get<std::string>();
      if (!fs::exists(file)) continue;  // a library of another system
      EXPECT_EQ(test::sha1Hex(slurp(file)), artifact["sha1"].get<std::string>()) << file;
    }
  }
  EXPECT_EQ(ev.done, 1);
  EXPECT_TRUE(isDone(ev.scripts.back())) << ev.scripts.back();
  EXPECT_TRUE(isOutcome(ev.scripts[ev.scripts.size() - 2])) << ev.scripts[ev.scripts.size() - 2];
}

// A runtime manifest is outside input: it must not place files or links
// outside the runtime directory.
TEST(RuntimeProvisioning, StaysInsideItsDirectory) {
  // Has its own fakes and temporary directory, outside the fixture.
  test::FakeServices fakes;
  TempDir dir;
  const std::string data = "https://piston-data.mojang.com/v1/objects/";
  // One executable, a file path that climbs out, a link that climbs out and a link that stays
  // inside.
  json files = {
      {"bin", {{"type", "directory"}}},
      {"bin/java",
       {{"type", "file"},
        {"executable", true},
        {"downloads", {{"raw", {{"url", data + "java"}, {"sha1", ""}, {"size", 10}}}}}}},
      {"../../escaped",
       {{"type", "file"}, {"downloads", {{"raw", {{"url", data + "escaped"}, {"sha1", ""}, {"size", 1}}}}}}},
      {"lib/evil", {{"type", "link"}, {"target", "../../../../outside"}}},
      {"lib/good", {{"type", "link"}, {"target", "../bin/java"}}},
  };
  fakes.serve("piston-data.mojang.com", "/v1/objects/java", "#!/bin/sh\n");
  fakes.serve("piston-data.mojang.com", "/v1/objects/escaped", "x");
  // The manifest listing the entries above.
  fakes.serve("piston-meta.mojang.com", "/m.json", json{{"files", files}}.dump());
  // The runtime index for Linux names one component whose manifest and version name lead to Java
  // 23.
  json index = {
      {"linux",
       {{"java-runtime-zeta",
         {{{"manifest", {{"url", "https://piston-meta.mojang.com/m.json"}}}, {"version", {{"name", "23.0.1"}}}}}}}}};
  fakes.serve("launchermeta.mojang.com", "/v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json",
              index.dump());

  // The runtime sits two levels below the temporary directory, so climbing paths still land inside
  // it where the test can check them.
  JavaManager jm = NewJavaManager(dir / "a/b/runtime", NewDownloader());
  Result<JavaRuntimeInfo> info = jm.downloadJava(23, nullptr);
  // Bad entries are dropped; the download still succeeds.
  ASSERT_TRUE(info.ok()) << info.error().message();
  EXPECT_EQ(info->Source, "Mojang");
  EXPECT_EQ(info->Path, dir / "a/b/runtime/java-23/bin/java");
  // The executable flag yields mode 0755.
  EXPECT_EQ(fs::status(info->Path).permissions() & fs::perms::all, fs::perms(0755));
  // Neither the climbing file nor the climbing link was created.
  EXPECT_FALSE(fs::exists(dir / "a/escaped"));
  EXPECT_FALSE(fs::is_symlink(dir / "a/b/runtime/java-23/lib/evil"));
  // The inside link is kept with its relative target.
  EXPECT_EQ(fs::read_symlink(dir / "a/b/runtime/java-23/lib/good"), "../bin/java");
}

// A manifest that names no file to fetch is told apart from one that cannot
// be read.
TEST(RuntimeProvisioning, ManifestsWithoutFiles) {
  // Valid documents naming no downloadable file report "no valid files". Wrong shapes such as an
  // array, or broken JSON, report a parse failure. `null` and `"files":null` count as empty; `[]`
  // and `"files":[]` do not.
  const std::pair<const char*, const char*> cases[] = {
      {"{}", "manifest 中无有效文件"},
      {"null", "manifest 中无有效文件"},
      {R"({"files":null})", "manifest 中无有效文件"},
      {R"({"files":{"bin":{"type":"directory"},"lib/a":{"type":"link","target":"b"},"x":null}})",
       "manifest 中无有效文件"},
      {"[]", "解析 Java manifest 失败: "},
      {R"({"files":[]})", "解析 Java manifest 失败: "},
      {"{", "解析 Java manifest 失败: "},
  };
  for (const auto& [manifest, message] : cases) {
    // Fresh fakes and directory for each case, so no earlier runtime is found.
    test::FakeServices fakes;
    TempDir dir;
    fakes.serve("piston-meta.mojang.com", "/m.json", manifest);
    json index = {
        {"linux",
         {{"java-runtime-zeta",
           {{{"manifest", {{"url", "https://piston-meta.mojang.com/m.json"}}}, {"version", {{"name", "23.0.1"}}}}}}}}};
    fakes.serve("launchermeta.mojang.com",
                "/v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json", index.dump());
    Result<JavaRuntimeInfo> info = NewJavaManager(dir / "runtime", NewDownloader()).downloadJava(23, nullptr);
    ASSERT_FALSE(info.ok()) << manifest;
    // Only the message prefix is fixed.
    EXPECT_EQ(info.error().message().rfind(message, 0), 0u) << manifest << " -> " << info.error().message();
  }
}

// The runtime index and a manifest of `files` for Java 23, served by `fakes`.
void serveRuntime(test::FakeServices& fakes, const json& files) {
  // Serving again replaces the manifest, so one test can provision from several manifests in turn.
  fakes.serve("piston-meta.mojang.com", "/m.json", json{{"files", files}}.dump());
  // The same Java 23 index the tests above serve.
  json index = {
      {"linux",
       {{"java-runtime-zeta",
         {{{"manifest", {{"url", "https://piston-meta.mojang.com/m.json"}}}, {"version", {{"name", "23.0.1"}}}}}}}}};
  fakes.serve("launchermeta.mojang.com", "/v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json",
              index.dump());
}

// A runtime whose batch failed in part keeps what arrived but is not used:
// the next start repairs it and only then takes it.
TEST(RuntimeProvisioning, APartialRuntimeIsRepairedNotUsed) {
  test::FakeServices fakes;
  TempDir dir;
  // JAVA_HOME and PATH point at a missing directory, so no Java 23 comes from the machine.
  test::ScopedEnv javaHome("JAVA_HOME", dir / "nothing");
  test::ScopedEnv path("PATH", dir / "nothing");
  const std::string data = "https://piston-data.mojang.com/v1/objects/";
  json files = {
      {"bin/java",
       {{"type", "file"},
        {"executable", true},
        {"downloads", {{"raw", {{"url", data + "java"}, {"sha1", test::sha1Hex("#!/bin/sh\n")}, {"size", 10}}}}}}},
      {"lib/missing",
       {{"type", "file"},
        {"downloads", {{"raw", {{"url", data + "missing"}, {"sha1", test::sha1Hex("m")}, {"size", 1}}}}}}},
  };
  // `lib/missing` is not served, so the batch fails in part.
  fakes.serve("piston-data.mojang.com", "/v1/objects/java", "#!/bin/sh\n");
  serveRuntime(fakes, files);

  JavaManager jm = NewJavaManager(dir / "runtime", NewDownloader());
  Result<JavaRuntimeInfo> info = jm.downloadJava(23, nullptr);
  ASSERT_FALSE(info.ok());
  EXPECT_EQ(info.error().message().rfind("下载 Java 文件失败: ", 0), 0u) << info.error().message();
  // What arrived is kept on disk.
  EXPECT_TRUE(fs::is_regular_file(dir / "runtime/java-23/bin/java"));
  // The partial runtime is still not accepted as installed.
  EXPECT_FALSE(jm.findLocalJava(23)) << "an incomplete runtime is never taken";
  Result<JavaRuntimeInfo> again = jm.EnsureJava(23, nullptr);
  // `EnsureJava` tries again and fails while the file is still absent upstream.
  EXPECT_FALSE(again.ok()) << "the file is still missing upstream";

  fakes.serve("piston-data.mojang.com", "/v1/objects/missing", "m");
  // Once the file is served, `EnsureJava` completes the runtime.
  Result<JavaRuntimeInfo> repaired = jm.EnsureJava(23, nullptr);
  ASSERT_TRUE(repaired.ok()) << repaired.error().message();
  EXPECT_EQ(repaired->Source, "Mojang");
  EXPECT_EQ(slurp(dir / "runtime/java-23/lib/missing"), "m");
  EXPECT_EQ(fs::status(repaired->Path).permissions() & fs::perms::all, fs::perms(0755));
  std::optional<JavaRuntimeInfo> local = jm.findLocalJava(23);
  ASSERT_TRUE(local);
  // The local lookup now finds the same executable.
  EXPECT_EQ(local->Path, repaired->Path);
}

// Each link passes a check on its own; through one another they would lead
// out of the runtime. Nothing outside may be created, changed or written.
TEST(RuntimeProvisioning, ChainedLinksWriteNothingOutside) {
  test::FakeServices fakes;
  TempDir dir;
  const std::string outside = dir / "runtime";  // the parent of java-23
  // A file in the runtime's parent with mode 0600, whose content, mode and presence must not
  // change.
  test::spit(outside + "/canary", "secret");
  ASSERT_EQ(chmod((outside + "/canary").c_str(), 0600), 0);
  const std::string data = "https://piston-data.mojang.com/v1/objects/";
  // Builds a one-byte file entry served from the `java` object.
  auto file = [&](const std::string& name, bool executable) {
    return json{{"type", "file"},
                {"executable", executable},
                {"downloads", {{"raw", {{"url", data + name}, {"sha1", ""}, {"size", 1}}}}}};
  };
  json links = {
      {"bin/java", file("java", true)},
      {"lib/m/c", {{"type", "link"}, {"target", ".."}}},       // lib/m/.. is lib: inside
      {"x", {{"type", "link"}, {"target", "lib/m/c/../.."}}},  // "lib" on paper, the parent for real
  };
  // Adds a file write and a new directory through `x`, which only lead outside if the links are
  // followed.
  json more = links;
  more["x/canary"] = file("java", true);  // a write and a mode change through x
  more["x/made-outside"] = {{"type", "directory"}};
  fakes.serve("piston-data.mojang.com", "/v1/objects/java", "#!/bin/sh\n");

  // Names directly in the parent directory, to catch anything created there.
  auto listing = [&] {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(outside)) names.insert(e.path().filename().string());
    return names;
  };
  JavaManager jm = NewJavaManager(outside, NewDownloader());
  // The second provisioning would find the links of the first in place.
  for (const json& manifest : {links, more}) {
    serveRuntime(fakes, manifest);
    (void)jm.downloadJava(23, nullptr);
    // Only the canary and the runtime folder may exist there.
    EXPECT_EQ(listing(), (std::set<std::string>{"canary", "java-23"}));
    EXPECT_EQ(fs::status(outside + "/canary").permissions() & fs::perms::all, fs::perms(0600));
    EXPECT_EQ(slurp(outside + "/canary"), "secret");
    // The escaping link does not remain.
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(outside + "/java-23/x"))) << "the escaping link is gone";
  }
  // The link that resolves inside is kept as written.
  EXPECT_EQ(fs::read_symlink(outside + "/java-23/lib/m/c"), "..");
}

// The upstream URL of version `id`'s JSON, and its path.
std::string versionURL(const GameWorld& world, const std::string& id) {
  // An empty string when the id is not listed.
  for (const VersionEntry& e : world.entries())
    if (e.ID == id) return e.URL;
  return "";
}
std::string pathOf(const std::string& url) { return url.substr(url.find('/', std::string("https://").size())); }

// 1.14-1.18 list macOS-only LWJGL 3.2.1 beside 3.2.2; 1.7-1.18 name a patched
// logging configuration.
TEST_F(StartGame, OnlyThisSystemsLibrariesAndThePatchedLoggingConfiguration) {
  // Each version with the name of its patched logging file.
  const std::pair<const char*, const char*> cases[] = {{"1.16.5", "client-1.12.xml"}, {"1.7.10", "client-1.7.xml"}};
  for (const auto& [id, logConfig] : cases) {
    // Failures are labelled with the version id.
    SCOPED_TRACE(id);
    // A separate game directory per version.
    const std::string game = dir_ / (std::string("game-") + id);
    json cfg = config(id, game);
    cfg["javaPath"] = test::machineJava17();
    Events ev = start(cfg);
    FakeGameRun run;
    ASSERT_TRUE(test::waitForFakeGame(game, run)) << ::testing::PrintToString(ev.logs);
    const std::string logPath = game + "/assets/log_configs/" + logConfig;
    ASSERT_FALSE(run.jvm.empty());
    // The log4j flag comes last among the JVM arguments.
    EXPECT_EQ(run.jvm.back(), "-Dlog4j.configurationFile=" + logPath);
    EXPECT_EQ(slurp(logPath), world_->loggingConfig(id));
    EXPECT_TRUE(ev.hasLog("日志配置已就绪: -Dlog4j.configurationFile=" + logPath));
    // A macOS-only library must not reach the classpath.
    EXPECT_EQ(run.classpath.find("java-objc-bridge"), std::string::npos);
    // No `${...}` placeholder may be left unreplaced.
    for (const std::string& a : run.args) EXPECT_EQ(a.find("${"), std::string::npos) << a;
    EXPECT_EQ(ev.done, 1);
  }
  FakeGameRun run;
  // The 1.16.5 output file is still in place, so this re-reads that run.
  ASSERT_TRUE(test::waitForFakeGame(dir_ / "game-1.16.5", run));
  // Only LWJGL 3.2.2 is used; 3.2.1 is neither on the classpath nor downloaded.
  EXPECT_NE(run.classpath.find(nativePath("/lwjgl/3.2.2/lwjgl-3.2.2.jar")), std::string::npos);
  EXPECT_EQ(run.classpath.find("3.2.1"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "game-1.16.5/libraries/org/lwjgl/lwjgl/3.2.1"));
  EXPECT_EQ(std::set<std::string>(run.natives.begin(), run.natives.end()), world_->systemNatives("1.16.5"));
  // The written version JSON keeps the rules, the logging and the dates.
  json written = json::parse(slurp(dir_ / "game-1.16.5/versions/1.16.5/1.16.5.json"));
  json served = json::parse(world_->versionJSON("1.16.5"));
  EXPECT_EQ(written["logging"], served["logging"]);
  EXPECT_EQ(written["releaseTime"], served["releaseTime"]);
  // Whether the first library has rules must match the served document.
  EXPECT_EQ(written["libraries"][0].contains("rules"), served["libraries"][0].contains("rules"));
}

TEST_F(StartGame, AMissingLoggingConfigurationIsReportedAndTheGameStillStarts) {
  // Checks that a logging configuration missing from every source is reported and the game starts
  // without it.
  Result<VersionDetail> served = decodeVersionDetail(world_->versionJSON("1.7.10"));
  ASSERT_TRUE(served.ok());
  std::optional<ClientLogging> logging = clientLogging(*served);
  ASSERT_TRUE(logging);
  for (const std::string& url : ToMirrors(logging->URL)) {
    std::string host = url.substr(8, url.find('/', 8) - 8);
    // Every candidate returns 404 for its own path.
    fakes_->fault(host, test::Fault::NotFound, pathOf(url));
  }
  const std::string game = dir_ / "game";
  json cfg = config("1.7.10", game);
  cfg["javaPath"] = test::machineJava17();
  Events ev = start(cfg);
  FakeGameRun run;
  ASSERT_TRUE(test::waitForFakeGame(game, run)) << ::testing::PrintToString(ev.logs);
  // The failure names the upstream URL.
  EXPECT_TRUE(ev.hasLogStarting("日志配置获取失败: 下载失败 " + logging->URL));
  // Without the file, no log4j flag is passed.
  for (const std::string& a : run.jvm) EXPECT_EQ(a.find("log4j"), std::string::npos) << a;
  EXPECT_TRUE(ev.hasLog("游戏进程已拉起 ✔"));
  EXPECT_EQ(ev.done, 1);
}

// Before 1.6 the game reads its assets from <game>/resources, in 1.6 from
// the folder --assetsDir names.
TEST_F(StartGame, OldestVersionsFindTheirAssetsByName) {
  // Checks the oldest layouts: a pre-1.6 `resources` folder and the 1.6 virtual assets folder.
  const std::string rdGame = dir_ / "rd";
  json rd = config("rd-132211", rdGame);
  rd["javaPath"] = test::machineJava17();
  Events rdEv = start(rd);
  FakeGameRun run;
  ASSERT_TRUE(test::waitForFakeGame(rdGame, run)) << ::testing::PrintToString(rdEv.logs);
  // This version's main class takes only the name and "0" as arguments.
  EXPECT_EQ(run.mainClass, "com.mojang.rubydung.RubyDung");
  EXPECT_EQ(run.args, (std::vector<std::string>{"Steve", "0"}));
  EXPECT_EQ(slurp(rdGame + "/resources/minecraft/sounds/sound3.ogg"), GameWorld::assetContent("rd-132211", 3));
  // Two asset names with the same content both appear, each under its own name.
  EXPECT_EQ(slurp(rdGame + "/resources/minecraft/sounds/alias.ogg"), GameWorld::assetContent("rd-132211", 0));
  EXPECT_EQ(rdEv.done, 1);

  const std::string game = dir_ / "old";
  json cfg = config("1.6.4", game);
  cfg["javaPath"] = test::machineJava17();
  Events ev = start(cfg);
  ASSERT_TRUE(test::waitForFakeGame(game, run)) << ::testing::PrintToString(ev.logs);
  // For 1.6.4, `--assetsDir` points at the virtual legacy folder.
  const std::string virtualDir = game + "/assets/virtual/legacy";
  EXPECT_EQ(run.args, (std::vector<std::string>{"--username", "Steve", "--session", "0", "--version", "1.6.4",
                                                "--gameDir", nativePath(game), "--assetsDir", nativePath(virtualDir)}));
  // All twelve sounds are copied under their names.
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(slurp(virtualDir + "/minecraft/sounds/sound" + std::to_string(i) + ".ogg"),
              GameWorld::assetContent("1.6.4", i));
  }
  // This version gets no `resources` folder.
  EXPECT_FALSE(fs::exists(game + "/resources"));
  EXPECT_EQ(ev.done, 1);
}

// A mirror that answers with other bytes is passed over; the upstream's
// document, matching the manifest's SHA-1, is the one installed.
TEST_F(StartGame, WrongMirrorDocumentsArePassedOver) {
  // Checks that version JSON and asset index bytes from a mirror that fail the expected SHA-1 are
  // passed over.
  Result<VersionDetail> served = decodeVersionDetail(world_->versionJSON("1.20.1"));
  ASSERT_TRUE(served.ok());
  const std::string versionPath = pathOf(versionURL(*world_, "1.20.1"));
  const std::string indexPath = pathOf(served->AssetIndex.URL);
  // The first mirror returns wrong bytes for both documents.
  fakes_->fault(test::mirrorHost(0), test::Fault::WrongBytes, versionPath);
  fakes_->fault(test::mirrorHost(0), test::Fault::WrongBytes, indexPath);
  const std::string game = dir_ / "game";
  json cfg = config("1.20.1", game);
  // Install only, since only the downloaded documents are checked.
  cfg["installOnly"] = true;
  Events ev = start(cfg);
  EXPECT_EQ(ev.logs.back(), "安装完成 ✔ 1.20.1") << ::testing::PrintToString(ev.logs);
  // The upstream is asked exactly once for each document after the mirror's copy is rejected.
  EXPECT_EQ(fakes_->count("piston-meta.mojang.com", versionPath, "GET"), 1);
  EXPECT_EQ(fakes_->count("piston-meta.mojang.com", indexPath, "GET"), 1);
  EXPECT_EQ(slurp(game + "/versions/1.20.1/1.20.1.json"), encodeVersionDetail(*served));
  // The stored index matches the SHA-1 in the version JSON.
  EXPECT_EQ(test::sha1Hex(slurp(game + "/assets/indexes/5.json")), served->AssetIndex.SHA1);
}

TEST_F(StartGame, AShortOutageOfTheVersionJSONIsRiddenOut) {
  const std::string url = versionURL(*world_, "1.20.1");
  // Each candidate URL is faulted under its own host and path.
  for (const std::string& candidate : ToMirrors(url)) {
    std::string host = candidate.substr(8, candidate.find('/', 8) - 8);
    fakes_->fault(host, test::Fault::ServerError, pathOf(candidate), 1);
  }
  json cfg = config("1.20.1", dir_ / "game");
  cfg["installOnly"] = true;
  Events ev = start(cfg);
  EXPECT_EQ(ev.logs.back(), "安装完成 ✔ 1.20.1") << ::testing::PrintToString(ev.logs);
  // Round one: a 500 from every candidate; round two: the first mirror's copy.
  EXPECT_EQ(fakes_->count(test::mirrorHost(0), pathOf(ToMirrors(url).front()), "GET"), 2);
  EXPECT_EQ(fakes_->count("piston-meta.mojang.com", pathOf(url), "GET"), 1);
}

TEST_F(StartGame, AStalledClientJarEndsInAClearFailure) {
  // A 300 ms no-data limit, reported as "0.3 秒", against a stall of 2 seconds.
  ScopedEnv limit("JEV_NO_DATA_MS", "300");
  fakes_->setStallSeconds(2);
  Result<VersionDetail> served = decodeVersionDetail(world_->versionJSON("1.20.1"));
  ASSERT_TRUE(served.ok());
  const std::string jar = served->Downloads.Client.URL;
  // Every candidate for the client JAR stalls in its body.
  for (const std::string& candidate : ToMirrors(jar)) {
    std::string host = candidate.substr(8, candidate.find('/', 8) - 8);
    fakes_->fault(host, test::Fault::StallBody, pathOf(candidate));
  }
  const std::string game = dir_ / "game";
  Events ev = start(config("1.20.1", game));
  EXPECT_TRUE(ev.hasLogStarting("客户端下载失败: 下载失败 " + jar + ": ")) << ::testing::PrintToString(ev.logs);
  EXPECT_NE(ev.logs.back().find("超过 0.3 秒未收到数据"), std::string::npos) << ev.logs.back();
  // Three requests for the upstream JAR are expected.
  EXPECT_EQ(fakes_->count("piston-data.mojang.com", pathOf(jar), "GET"), 3);
  // No partial JAR is left in place.
  EXPECT_FALSE(fs::exists(game + "/versions/1.20.1/1.20.1.jar"));
  EXPECT_EQ(ev.done, 1);
  EXPECT_TRUE(isDone(ev.scripts.back())) << ev.scripts.back();
  EXPECT_NE(ev.scripts[ev.scripts.size() - 2].find("\"ok\":false"), std::string::npos)
      << ev.scripts[ev.scripts.size() - 2];
}

TEST_F(StartGame, AVersionIDThatLeavesTheGameDirectoryWritesNothing) {
  // A copy of a real entry whose id climbs out of the versions folder.
  VersionEntry evil = world_->entries().front();
  evil.ID = "../../escaped";
  {
    AppState& st = appState();
    // The shared version list is replaced under the state's mutex.
    std::lock_guard lock(st.mu);
    st.versions = std::make_shared<std::vector<VersionEntry>>(std::vector<VersionEntry>{evil});
  }
  // The game directory is nested, so any write from this start would create `dir_/a`.
  const std::string game = dir_ / "a/b/game";
  Events ev = start(config("../../escaped", game));
  EXPECT_TRUE(ev.hasLogStarting("版本 id 不可用: ")) << ::testing::PrintToString(ev.logs);
  // Nothing is created, not even the game directory.
  EXPECT_FALSE(fs::exists(dir_ / "a"));
  EXPECT_FALSE(fs::exists(dir_ / "escaped"));
  EXPECT_EQ(fakes_->requests().size(), 0u);
  EXPECT_EQ(ev.done, 1);
}

}  // namespace
}  // namespace jev
