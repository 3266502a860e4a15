#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/fs.h"
#include "support/test_host.h"

namespace jev {
namespace {

// Parallel downloads make the same library folders at once; none of them
// may see a folder another just made as "not a directory".
TEST(MakeDirs, ManyThreadsMakingOneTreeAllSucceed) {
  test::TempDir dir;
  for (int round = 0; round < 50; ++round) {
    const std::string base = dir / ("r" + std::to_string(round));
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&, t] {
        if (!makeDirs(base + "/com/mojang/x" + std::to_string(t % 2) + "/1.0")) ++failures;
      });
    }
    for (auto& th : threads) th.join();
    ASSERT_EQ(failures.load(), 0) << round;
    EXPECT_TRUE(std::filesystem::is_directory(base + "/com/mojang/x1/1.0"));
  }
}

TEST(MakeDirs, AFileInThePathIsAnError) {
  test::TempDir dir;
  test::spit(dir / "file", "x");
  Status s = makeDirs(dir / "file/sub");
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.error().message().find("Not a directory"), std::string::npos) << s.error().message();
}

// Game folders are named by players: a name made on disk through the path
// helpers is found again by the file checks and read back from a listing
// unchanged (on Windows, std::filesystem would take these names in the ANSI
// code page).
TEST(PathText, NamesWithChineseSpacesAndEmojiRoundTripThroughTheDisk) {
  const std::vector<std::string> names = {"旧版 1.12.2", "我的 游戏", "存档 😀 二", "plain"};
  test::TempDir dir;
  std::set<std::string> listed;
  for (const std::string& name : names) {
    EXPECT_EQ(pathText(toPath(name)), name);
    const std::string file = joinPath(dir.path(), name, "options.txt");
    ASSERT_TRUE(makeDirs(dirName(file)).ok()) << name;
    ASSERT_TRUE(writeFileAtomic(file, name).ok()) << name;
    EXPECT_TRUE(isRegularFile(file)) << name;
    Result<std::string> back = readFile(file);
    ASSERT_TRUE(back.ok()) << name;
    EXPECT_EQ(*back, name);
  }
  for (const auto& e : std::filesystem::directory_iterator(toPath(dir.path())))
    listed.insert(pathText(e.path().filename()));
  EXPECT_EQ(listed, std::set<std::string>(names.begin(), names.end()));
}

}  // namespace
}  // namespace jev
