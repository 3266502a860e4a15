#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/test_host.h"
#include "ui/game_watch.h"

namespace jev {
namespace {

TEST(GameCrashed, NonZeroCodeOrAnEarlyEnd) {
  const struct {
    int code;
    double seconds;
    bool crashed;
  } cases[] = {{0, 600, false}, {0, 3, true}, {1, 600, true}, {137, 2, true}, {0, kCrashWindowSeconds, false}};
  for (const auto& c : cases) EXPECT_EQ(gameCrashed(c.code, c.seconds), c.crashed) << c.code << " after " << c.seconds;
}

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
  Result<platform::Child> c = platform::spawnWatched("sh", {"-c", "exit 3"}, dir.path());
  ASSERT_TRUE(c.ok()) << c.error().message();
  EXPECT_EQ(platform::waitChild(*c), 3);
  Result<platform::Child> killed = platform::spawnWatched("sh", {"-c", "kill -9 $$"}, dir.path());
  ASSERT_TRUE(killed.ok());
  EXPECT_EQ(platform::waitChild(*killed), 128 + 9);
  EXPECT_FALSE(platform::spawnWatched(dir / "no-such-java", {}, dir.path()).ok());
  EXPECT_FALSE(platform::spawnWatched("sh", {"-c", "true"}, dir / "missing-dir").ok());
}

}  // namespace
}  // namespace jev
