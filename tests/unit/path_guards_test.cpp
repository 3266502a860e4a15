// The lexical path guards that every path from a downloaded document passes
// before it reaches the disk.
#include <gtest/gtest.h>

#include <string>

#include "core/fs.h"

namespace jev {
namespace {

TEST(PathGuards, CleanPath) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "."},
      {".", "."},
      {"/", "/"},
      {"a//b", "a/b"},
      {"./a/./b/", "a/b"},
      {"a/../b", "b"},
      {"a/..", "."},
      {"../a", "../a"},
      {"a/b/../../..", ".."},
      {"../../a", "../../a"},
      {"/../a", "/a"},
      {"/a/b/../c/", "/a/c"},
      {"a/..b/c", "a/..b/c"},
      {"...", "..."},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(cleanPath(in), want) << in;
}

TEST(PathGuards, JoinPath) {
  struct Case {
    std::string a, b, want;
  };
  const Case cases[] = {
      {"a", "b", "a/b"},
      {"", "b", "b"},
      {"a", "", "a"},
      {"", "", "."},
      {"/mc/", "/x", "/mc/x"},
      {"/mc", "../x", "/x"},
      {"/mc", "a/../../..", "/"},
      {"/mc", "versions/1.20.1/1.20.1.json", "/mc/versions/1.20.1/1.20.1.json"},
  };
  for (const Case& c : cases) EXPECT_EQ(joinPath(c.a, c.b), c.want) << c.a << " + " << c.b;
  EXPECT_EQ(joinPath("/mc", "libraries", "../../etc"), "/etc");
}

TEST(PathGuards, StaysInside) {
  const std::pair<std::string, bool> cases[] = {
      {"a", true},
      {"a/b", true},
      {"a/../b", true},
      {"minecraft/sounds/ambient/cave/cave1.ogg", true},
      {"..b", true},
      {"", false},
      {".", false},
      {"./", false},
      {"a/..", false},
      {"..", false},
      {"../a", false},
      {"a/../../b", false},
      {"/etc/passwd", false},
      {"\\Windows\\win.ini", false},
      {"//server/share/x", false},
      // A backslash separates on Windows: names from documents may not climb with it there either.
      {"..\\evil", false},
      {"a\\..\\..\\b", false},
      {"assets\\indexes\\17.json", true},
  };
  for (const auto& [rel, inside] : cases) EXPECT_EQ(staysInside(rel), inside) << rel;
}

}  // namespace
}  // namespace jev
