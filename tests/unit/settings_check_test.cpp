/*
 * Tests checkSettings, which returns one field/reason pair per bad value, in the order
 * concurrency, defaultMaxMem, defaultMinMem, gameDir. Zero stands for the default in the number
 * fields. The maximum memory is bounded by the machine's memory, or by a fixed 1048576 MB when the
 * machine size passed is 0. The game folder is checked without creating anything. A file fault
 * hook stands in for a folder that refuses writes.
 */
#include "core/settings_check.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "core/fs.h"
#include "platform/file.h"
#include "support/test_host.h"

namespace jev {
namespace {

using Problems = std::vector<SettingProblem>;

TEST(SettingsCheck, EachBadValueIsNamedWithItsReason) {
  test::TempDir dir;
  test::spit(dir / "a-file", "x");
  struct Case {
    const char* name;
    int64_t concurrency, maxMem, minMem;
    std::string gameDir;
    int64_t machineMB;
    Problems want;
  };
  const std::string games = dir.path();
  // Edges that pass: concurrency 1 to 64, and a maximum equal to the machine's 8192 MB with the
  // minimum equal to it. A minimum with the maximum left at 0 is compared against the default
  // maximum, so 4096 is refused. In "everything at once" the negative maximum reports only its
  // lower bound and the negative minimum only its sign, with no comparison between them.
  const Case cases[] = {
      {"the defaults", 16, 2048, 512, games, 8192, {}},
      {"0 for the default", 0, 0, 0, games, 8192, {}},
      {"the edges", 1, 8192, 8192, games, 8192, {}},
      {"64 connections", 64, 256, 0, games, 8192, {}},
      {"a game folder still to make", 16, 2048, 512, dir / "new/deeper/games", 8192, {}},
      {"negative concurrency", -5, 2048, 512, games, 8192, {{"concurrency", "最大并发数应在 1 ~ 64 之间"}}},
      {"65 connections", 65, 2048, 512, games, 8192, {{"concurrency", "最大并发数应在 1 ~ 64 之间"}}},
      {"more memory than the machine",
       16,
       99999999,
       512,
       games,
       16384,
       {{"defaultMaxMem", "最大内存不能超过本机内存（16384 MB）"}}},
      {"more memory than any machine", 16, 99999999, 512, games, 0, {{"defaultMaxMem", "最大内存不能超过 1048576 MB"}}},
      {"too little memory", 16, 100, 0, games, 8192, {{"defaultMaxMem", "最大内存至少为 256 MB"}}},
      {"a negative minimum", 16, 2048, -256, games, 8192, {{"defaultMinMem", "最小内存不能小于 0"}}},
      {"a minimum over the maximum", 16, 1024, 2048, games, 8192, {{"defaultMinMem", "最小内存不能大于最大内存"}}},
      {"a minimum over the default maximum", 16, 0, 4096, games, 8192, {{"defaultMinMem", "最小内存不能大于最大内存"}}},
      {"a file for the game folder",
       16,
       2048,
       512,
       dir / "a-file",
       8192,
       {{"gameDir", "这个路径是一个文件，不是文件夹"}}},
      {"a file on the way",
       16,
       2048,
       512,
       dir / "a-file/games",
       8192,
       {{"gameDir", "路径中的 " + dirName(dir / "a-file/games") + " 是一个文件，不是文件夹"}}},
      {"everything at once",
       100,
       -5,
       -10,
       games,
       8192,
       {{"concurrency", "最大并发数应在 1 ~ 64 之间"},
        {"defaultMaxMem", "最大内存至少为 256 MB"},
        {"defaultMinMem", "最小内存不能小于 0"}}},
  };
  for (const Case& c : cases) {
    Settings s = DefaultSettings();
    s.Concurrency = c.concurrency;
    s.DefaultMaxMem = c.maxMem;
    s.DefaultMinMem = c.minMem;
    s.GameDir = c.gameDir;
    EXPECT_EQ(checkSettings(s, c.machineMB), c.want) << c.name;
  }
  // The check of a folder still to be made must not create "new" or any level below it.
  EXPECT_FALSE(std::filesystem::exists(dir / "new")) << "checking makes no folder";
  // Only "a-file" may remain, so any file written to test writability is removed afterwards.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no probe file is left";
}

// The hook fails every Open with EACCES. Both an existing folder and one not yet made must then be
// reported as not writable under gameDir.
TEST(SettingsCheck, AGameFolderThatRefusesFilesIsNamed) {
  test::TempDir dir;
  Settings s = DefaultSettings();
  s.GameDir = dir / "games";
  ASSERT_TRUE(makeDirs(s.GameDir));
  for (const std::string& folder : {s.GameDir, dir / "games/not-yet"}) {
    s.GameDir = folder;
    platform::setFileFaultHook(
        [](platform::FileOp op, const std::string&) { return op == platform::FileOp::Open ? EACCES : 0; });
    Problems got = checkSettings(s, 8192);
    // Cleared before the assertions, so a failing ASSERT cannot leave the hook active for later
    // tests.
    platform::setFileFaultHook({});
    ASSERT_EQ(got.size(), 1u) << folder;
    EXPECT_EQ(got[0].field, "gameDir");
    EXPECT_NE(got[0].reason.find("没有权限写入文件"), std::string::npos) << got[0].reason;
  }
}

}  // namespace
}  // namespace jev
