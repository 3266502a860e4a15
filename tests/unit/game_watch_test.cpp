/*
 * Tests the helpers around a launched game: deciding whether an exit was a crash, claiming a
 * version so it is not started twice by mistake, picking the game's own last lines out of a log,
 * and spawning a child whose output and exit code are read back.
 */
#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/test_host.h"
#include "ui/game_watch.h"

namespace jev {
namespace {

// A crash is any nonzero exit code, -1 and 137 included, or a crash report even after exit 0.
TEST(GameCrashed, NonZeroCodeOrACrashReport) {
  const struct {
    int code;
    bool report;
    bool crashed;
  } cases[] = {{0, false, false}, {0, true, true}, {1, false, true}, {137, false, true}, {-1, false, true}};
  for (const auto& c : cases) EXPECT_EQ(gameCrashed(c.code, c.report), c.crashed) << c.code << " report " << c.report;
}

// Keys are normalised, so a trailing /./ gives the same key. A second claim on a held key fails
// unless forced; a forced claim adds a holder, and the key frees only after as many releases as
// claims.
TEST(VersionRuns, OneClaimPerVersionUnlessAgain) {
  test::TempDir dir;
  const std::string a = versionRunKey(dir.path(), "1.20.1"), b = versionRunKey(dir.path(), "1.21.1");
  EXPECT_EQ(a, versionRunKey(dir.path() + "/./", "1.20.1"));
  ASSERT_TRUE(claimVersionRun(a, false));
  EXPECT_FALSE(claimVersionRun(a, false));
  EXPECT_TRUE(claimVersionRun(b, false));  // another version runs beside it
  EXPECT_TRUE(claimVersionRun(a, true));   // confirmed: a second game of a
  releaseVersionRun(a);
  EXPECT_FALSE(claimVersionRun(a, false));  // the first still runs
  releaseVersionRun(a);
  EXPECT_TRUE(claimVersionRun(a, false));
  releaseVersionRun(a);
  releaseVersionRun(b);
}

// Lines starting with [JEV] and empty lines are dropped, trailing spaces and CR trimmed, leading
// tabs kept; the limit keeps the newest lines.
TEST(LastGameLines, TheGameOwnLastLinesOnly) {
  std::string text =
      "[JEV] 游戏进程已拉起 ✔\r\n"
      "line 1\n\n"
      "line 2   \r\n"
      "[JEV] 另一个任务的日志\n"
      "\tat Main.main(Main.java:1)\n"
      "line 4";
  EXPECT_EQ(lastGameLines(text, 10),
            (std::vector<std::string>{"line 1", "line 2", "\tat Main.main(Main.java:1)", "line 4"}));
  EXPECT_EQ(lastGameLines(text, 2), (std::vector<std::string>{"\tat Main.main(Main.java:1)", "line 4"}));
  EXPECT_TRUE(lastGameLines("", 5).empty());
}

TEST(SpawnWatched, TheChildsOwnExitCodeAndSignal) {
  test::TempDir dir;
  Result<platform::Child> c = platform::spawnWatched("sh", {"-c", "echo out; echo err >&2; exit 3"}, dir.path());
  ASSERT_TRUE(c.ok()) << c.error().message();
  std::string output;
  // Standard output and standard error come through the one callback, in the order printed here.
  platform::readChildOutput(*c, [&](std::string_view piece) { output += piece; });
  EXPECT_EQ(output, "out\nerr\n");
  EXPECT_EQ(platform::waitChild(*c), 3);
  Result<platform::Child> killed = platform::spawnWatched("sh", {"-c", "kill -9 $$"}, dir.path());
  ASSERT_TRUE(killed.ok());
  // A child killed by signal 9 reports 128 plus the signal number, as a shell does.
  EXPECT_EQ(platform::waitChild(*killed), 128 + 9);
  platform::readChildOutput(*killed, [](std::string_view) {});
  // A missing program or a missing working directory makes spawning fail up front.
  EXPECT_FALSE(platform::spawnWatched(dir / "no-such-java", {}, dir.path()).ok());
  EXPECT_FALSE(platform::spawnWatched("sh", {"-c", "true"}, dir / "missing-dir").ok());
}

}  // namespace
}  // namespace jev
