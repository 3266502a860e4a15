// The game's start on Windows code paths (under wine in CI): goStartGame as
// the page calls it, against the fakes serving a world with its windows-x64
// Java runtime, the recorder Java (recorder_java.cpp) provisioned as that
// runtime and playing the game. What only Windows does: natives-windows
// libraries, ';' between backslash class path entries, Windows paths for the
// game, a game directory with spaces and Chinese characters, the windowless
// bin\javaw.exe. (The StartGame, Loaders and AccountLaunch suites run here
// too, with the same world.)
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

#include "base/text.h"
#include "core/fs.h"
#include "core/libraries.h"
#include "core/version.h"
#include "platform/paths.h"
#include "support/game_world.h"
#include "support/scoped_env.h"
#include "support/start_suite.h"

namespace jev {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::FakeGameRun;

class WindowsStart : public test::StartSuite {
 protected:
  static void SetUpTestSuite() { openWorld({"1.20.1", "1.12.2"}); }

  // Starts the game and waits for its end; what the run pushed, for failure messages.
  std::string start(const json& config) { return join(runStart(config.dump()), "\n"); }

  // No Java of the test machine's own may stand in for the provisioned one.
  test::ScopedEnv javaHome_{"JAVA_HOME", ""};
};

// The class path as the game got it: ';' between Windows paths that exist,
// the client JAR first and one entry per library of this system that has a
// JAR of its own (a natives-only entry has none).
void expectWindowsClasspath(const FakeGameRun& run, const std::string& game, const VersionDetail& served,
                            const std::string& version) {
  std::vector<std::string> cp = split(run.classpath, ';');
  int libraries =
      static_cast<int>(std::count_if(served.Libraries.begin(), served.Libraries.end(), [](const Library& l) {
        return libraryAllowed(l) && (l.Downloads.Artifact || l.Natives.empty());
      }));
  ASSERT_EQ(cp.size(), static_cast<size_t>(libraries) + 1) << run.classpath;
  EXPECT_EQ(cp.front(), game + "\\versions\\" + version + "\\" + version + ".jar");
  for (const std::string& entry : cp) {
    EXPECT_EQ(entry.find('/'), std::string::npos) << entry;
    EXPECT_TRUE(fs::is_regular_file(toPath(entry))) << entry;
  }
}

TEST_F(WindowsStart, ProvisionedRuntimeStartsTheGameInAChineseGameDirectoryWithSpaces) {
  const std::string game = dir_ / "我的 游戏";
  const std::string win = platform::nativePath(game);
  std::string logs = start(config("1.20.1", game));

  FakeGameRun run;
  ASSERT_TRUE(test::waitForFakeGame(game, run)) << logs;
  // The game runs from the runtime provisioned for it, through its windowless launcher.
  EXPECT_EQ(run.runtime, win + "\\runtime\\java-17\\bin\\javaw.exe");
  EXPECT_TRUE(fs::is_regular_file(toPath(game + "/runtime/java-17/bin/java.exe")));
  EXPECT_EQ(run.cwd, win);
  EXPECT_EQ(run.mainClass, "net.minecraft.client.main.Main");
  Result<VersionDetail> served = decodeVersionDetail(world_->versionJSON("1.20.1"));
  ASSERT_TRUE(served.ok());
  expectWindowsClasspath(run, win, *served, "1.20.1");

  // Natives: the 64-bit natives-windows DLLs alone, extracted flat into a
  // folder of this run's own.
  EXPECT_TRUE(startsWith(run.libraryPath, win + "\\natives\\")) << run.libraryPath;
  std::set<std::string> expected = world_->systemNatives("1.20.1");
  EXPECT_EQ(std::set<std::string>(run.natives.begin(), run.natives.end()), expected);
  EXPECT_EQ(run.natives.size(), expected.size());
  EXPECT_FALSE(expected.empty());
  for (const std::string& n : expected) EXPECT_EQ(n.substr(n.size() - 4), ".dll") << n;

  auto after = [&](const std::string& flag) {
    auto it = std::find(run.args.begin(), run.args.end(), flag);
    return it == run.args.end() || it + 1 == run.args.end() ? std::string("(none)") : *(it + 1);
  };
  EXPECT_EQ(after("--gameDir"), win);
  EXPECT_EQ(after("--assetsDir"), win + "\\assets");
  EXPECT_TRUE(std::find(run.jvm.begin(), run.jvm.end(), "-Djava.library.path=" + run.libraryPath) != run.jvm.end());
}

// A configured Java is started through the windowless launcher beside it,
// and the old classifier natives are the Windows ones.
TEST_F(WindowsStart, ConfiguredJavaAndLegacyClassifierNatives) {
  const std::string game = dir_ / "旧版 1.12.2";
  const std::string win = platform::nativePath(game);
  json cfg = config("1.12.2", game);
  cfg["javaPath"] = test::machineJava17();
  std::string logs = start(cfg);

  FakeGameRun run;
  ASSERT_TRUE(test::waitForFakeGame(game, run)) << logs;
  EXPECT_EQ(run.runtime,
            platform::nativePath(fs::path(test::machineJava17()).parent_path().generic_string()) + "\\javaw.exe");
  std::set<std::string> expected = world_->systemNatives("1.12.2");
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(std::set<std::string>(run.natives.begin(), run.natives.end()), expected);
  Result<VersionDetail> served = decodeVersionDetail(world_->versionJSON("1.12.2"));
  ASSERT_TRUE(served.ok());
  expectWindowsClasspath(run, win, *served, "1.12.2");
  // The runtime folder is made with the others, and a configured Java puts nothing in it.
  EXPECT_TRUE(fs::is_empty(toPath(game + "/runtime"))) << "a configured Java provisions nothing";
}

}  // namespace
}  // namespace jev
