/*
 * Tests ApplyDefaultOptions, which sets three game options in options.txt. It rewrites each
 * matching line in place, appends any missing key in a fixed order and keeps every other line byte
 * for byte. It creates the file when absent, and it does nothing for an empty folder path. Read
 * errors fail and leave the path as it was.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/options.h"
#include "support/test_host.h"

namespace jev {
namespace {

using test::slurp;
using test::spit;
using test::TempDir;

TEST(ApplyDefaultOptions, CreatesTheThreeLinesWhenMissing) {
  TempDir dir;
  ASSERT_TRUE(ApplyDefaultOptions(dir.path()).ok());
  std::string text = slurp(dir / "options.txt");
  // The three keys are appended in the order lang, onboardAccessibility, tutorialStep, each with
  // its own newline.
  EXPECT_EQ(text, "lang:zh_CN\nonboardAccessibility:false\ntutorialStep:none\n");
  // The sizes are 11, 27 and 18 bytes including newlines, which gives 56.
  EXPECT_EQ(text.size(), 56u);
  struct stat st;
  ASSERT_EQ(stat((dir / "options.txt").c_str(), &st), 0);
  // Only the permission bits are compared: owner read-write, group and others read-only.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(ApplyDefaultOptions, RewritesKnownLinesAndKeepsTheRestByteForByte) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  };
  // Missing lines are joined with a newline before each one. A file that already ends in a newline
  // therefore gets an empty line, and the empty file starts with "\n". Lines that match are
  // rewritten with a plain "\n", which drops their carriage return.
  const Case cases[] = {
      {"other language and tutorial rewritten in place, onboarding appended",
       "lang:en_us\nfov:70\ntutorialStep:movement",
       "lang:zh_CN\nfov:70\ntutorialStep:none\nonboardAccessibility:false"},
      {"final newline: missing lines follow an empty line, no newline added", "fov:70\n",
       "fov:70\n\nlang:zh_CN\nonboardAccessibility:false\ntutorialStep:none"},
      {"trimmed match, other lines keep spaces and carriage returns",
       "  language:en_us\r\n key:1 \r\nonboardAccessibility:true\r\n",
       "lang:zh_CN\n key:1 \r\nonboardAccessibility:false\n\ntutorialStep:none"},
      {"every matching line is rewritten", "lang:a\nlang:b\ntutorialStep:x\ntutorialStep:y\nonboardAccessibility:z",
       "lang:zh_CN\nlang:zh_CN\ntutorialStep:none\ntutorialStep:none\nonboardAccessibility:false"},
      {"already set: unchanged", "lang:zh_CN\nonboardAccessibility:false\ntutorialStep:none",
       "lang:zh_CN\nonboardAccessibility:false\ntutorialStep:none"},
      {"empty file", "", "\nlang:zh_CN\nonboardAccessibility:false\ntutorialStep:none"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    spit(dir / "options.txt", c.before);
    ASSERT_TRUE(ApplyDefaultOptions(dir.path()).ok()) << c.name;
    EXPECT_EQ(slurp(dir / "options.txt"), c.after) << c.name;
  }
}

TEST(ApplyDefaultOptions, EmptyDirWritesNothing) { EXPECT_TRUE(ApplyDefaultOptions("").ok()); }

TEST(ApplyDefaultOptions, UnreadableFileIsAnErrorAndLeftAlone) {
  TempDir dir;
  // A folder named options.txt cannot be read as a file, so the call fails and must not remove it.
  std::filesystem::create_directories(dir / "options.txt/inner");
  EXPECT_FALSE(ApplyDefaultOptions(dir.path()).ok());
  EXPECT_TRUE(std::filesystem::is_directory(dir / "options.txt/inner"));
}

}  // namespace
}  // namespace jev
