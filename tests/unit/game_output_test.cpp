/*
 * Tests GameOutput, which joins raw pipe chunks into lines, hands new lines to the page through
 * takePending, keeps a bounded tail readable through lastLines, and can copy lines into a log file
 * capped in size. finish flushes an unterminated last line, and note adds a launcher line prefixed
 * with [JEV].
 */
#include "core/game_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log.h"
#include "core/fs.h"
#include "support/test_host.h"

namespace jev {
namespace {

using Lines = std::vector<std::string>;

// Pieces as a pipe hands them over, and the lines the page and the file get.
TEST(GameOutput, PiecesBecomeSafeLines) {
  // Lines join across chunks, CR LF and LF both end a line, a tab becomes four spaces, and escape
  // bytes and a lone CR are written out as \x1b and \r text, so one line cannot recolour the page
  // or overwrite another.
  const struct {
    const char* name;
    std::vector<std::string> pieces;
    Lines lines;
  } cases[] = {
      {"split anywhere", {"Loading wor", "ld\nDone", " (1.2s)\n"}, {"Loading world", "Done (1.2s)"}},
      {"Windows line ends", {"one\r\ntwo\r\n"}, {"one", "two"}},
      {"empty lines kept", {"a\n\nb\n"}, {"a", "", "b"}},
      {"unterminated last line", {"last words"}, {"last words"}},
      {"stack trace tabs", {"\tat Main.main(Main.java:1)\n"}, {"    at Main.main(Main.java:1)"}},
      {"forged and coloured", {"x\x1b[31mred\rfake\n"}, {"x\\x1b[31mred\\rfake"}},
  };
  for (const auto& c : cases) {
    GameOutput out("");
    for (const std::string& p : c.pieces) out.add(p);
    out.finish();
    EXPECT_EQ(out.takePending(), c.lines) << c.name;
    EXPECT_EQ(out.lastLines(100), c.lines) << c.name;
    EXPECT_TRUE(out.takePending().empty()) << c.name;
  }
}

// A 5 MiB line with no newline is cut into pieces no longer than kMaxLogLineBytes plus a small
// margin, and the line after the newline still comes through whole.
TEST(GameOutput, AHugeLineIsCutAndMemoryStaysBounded) {
  GameOutput out("");
  out.add(std::string(5 * 1024 * 1024, 'x'));  // never ended
  out.add("\nafter\n");
  Lines all = out.takePending();
  ASSERT_GE(all.size(), 2u);
  for (const std::string& l : all) EXPECT_LE(l.size(), kMaxLogLineBytes + 64);
  EXPECT_EQ(all.back(), "after");

  // A game that prints far more than is kept: the page's queue and the kept
  // tail hold the newest lines, and the page is told how many it missed.
  GameOutput flood("");
  // Ten lines more than the kept tail and the queue together: the queue gets one notice with the
  // count skipped, printed minus kGamePendingLines, then the newest kGamePendingLines lines, while
  // the tail keeps the newest kGameLinesKept.
  const size_t printed = kGameLinesKept + kGamePendingLines + 10;
  for (size_t i = 0; i < printed; ++i) flood.add("line " + std::to_string(i) + "\n");
  Lines pending = flood.takePending();
  ASSERT_EQ(pending.size(), kGamePendingLines + 1);
  EXPECT_EQ(pending.front(), "[JEV] …（输出过快，略去 " + std::to_string(printed - kGamePendingLines) + " 行）");
  EXPECT_EQ(pending.back(), "line " + std::to_string(printed - 1));
  Lines kept = flood.lastLines(printed);
  ASSERT_EQ(kept.size(), kGameLinesKept);
  EXPECT_EQ(kept.front(), "line " + std::to_string(printed - kGameLinesKept));
}

// With a 100-byte limit, nine 11-byte lines fit in 99 bytes and the tenth would cross it, so the
// file holds those nine and one notice; the earlier run's text is replaced. The exit note reaches
// the kept lines with its [JEV] prefix but not the capped file.
TEST(GameOutput, TheFileStopsAtItsLimitWithAMark) {
  test::TempDir dir;
  const std::string path = dir / "game-1.20.1.log";
  ASSERT_TRUE(writeFileAtomic(path, "an earlier run's output\n"));
  {
    GameOutput out(path, 100);
    for (int i = 0; i < 20; ++i) out.add("0123456789\n");
    out.note("游戏已退出，退出码 0");
    EXPECT_EQ(out.lastLines(1), Lines{"[JEV] 游戏已退出，退出码 0"});
  }
  Result<std::string> text = readFile(path);
  ASSERT_TRUE(text.ok());
  std::string expected;
  for (int i = 0; i < 9; ++i) expected += "0123456789\n";
  expected += "[JEV] 游戏输出超过 100 字节，其余部分不再写入此文件\n";
  EXPECT_EQ(*text, expected);
}

// The game log is named game-<version>.log in the launcher log's folder; with no launcher log path
// there is none.
TEST(GameLogPath, BesideTheLaunchersLogOrNone) {
  EXPECT_EQ(gameLogPath("/data/logs/launcher.log", "1.20.1"), "/data/logs/game-1.20.1.log");
  EXPECT_EQ(gameLogPath("", "1.20.1"), "");
}

}  // namespace
}  // namespace jev
