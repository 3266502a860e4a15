// The lexical path guards that every path from a downloaded document passes
// before it reaches the disk.
#include <gtest/gtest.h>

#include <string>

#include "core/file_name.h"
#include "core/fs.h"

namespace jev {
namespace {

// cleanPath works on the text alone. Empty becomes ".", repeated slashes and "." parts go, and
// each ".." removes the part before it. A ".." with nothing left to remove is kept on a relative
// path ("a/b/../../.." gives "..") but dropped at the root ("/../a" gives "/a"). Names that only
// begin with dots, such as "..b" or "...", are ordinary parts.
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

// joinPath cleans the joined result, so ".." parts in the second argument can climb out of the
// first ("/mc" + "../x" gives "/x"). A leading slash on the second part does not make it absolute
// ("/mc/" + "/x" gives "/mc/x").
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
  // The three-part form cleans across all parts: "/mc/libraries/../../etc" becomes "/etc". Joining
  // alone does not confine a path to its base.
  EXPECT_EQ(joinPath("/mc", "libraries", "../../etc"), "/etc");
}

// staysInside accepts a relative path only if, once cleaned, it names something strictly below its
// base. Empty, "." and "a/.." name the base itself and are refused. Rooted forms are refused,
// whether they start with "/", "\\" or "//". Backslash counts as a separator, so "a\\..\\..\\b"
// climbs out while "assets\\indexes\\17.json" stays in.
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

// Names from outside, on both systems' rules: what either system would take as
// another file, a device, a stream or a directory is refused.
TEST(PathGuards, FileName) {
  // Accepted names may be non-ASCII, start with a dot or be 255 bytes long. Refused names include:
  // longer names, embedded NUL and other control bytes, separators, colons, wildcard and
  // redirection characters, and a trailing dot or space. Reserved device stems are refused in any
  // case and with any extension or trailing space. COM and LPT are refused with the digits 1 to 9,
  // superscript digits and COM0, while COM10 and CONSOLE pass.
  const std::pair<std::string, bool> cases[] = {
      {"sodium-fabric-0.5.3+mc1.20.1.jar", true},
      {"模组 [1.20] (beta).jar", true},
      {".hidden", true},
      {"a..b.jar", true},
      {"CONSOLE.jar", true},
      {"COM10", true},
      {std::string(255, 'a'), true},
      {"", false},
      {".", false},
      {"..", false},
      {std::string(256, 'a'), false},
      {std::string("own.jar\0.new", 12), false},
      {"line\nbreak.jar", false},
      {"del\x7f.jar", false},
      {"a/b.jar", false},
      {"a\\b.jar", false},
      {"C:x.jar", false},
      {"x.jar:stream", false},
      {"what?.jar", false},
      {"star*.jar", false},
      {"pipe|.jar", false},
      {"quote\".jar", false},
      {"<tag>.jar", false},
      {"trailing.", false},
      {"trailing ", false},
      {"CON", false},
      {"con", false},
      {"NUL.jar", false},
      {"nul.tar.gz", false},
      {"Aux ", false},
      {"AUX .txt", false},
      {"COM1", false},
      {"lpt9.log", false},
      {"COM0", false},
      {"CONIN$", false},
      {"conout$.txt", false},
      {"COM\xC2\xB9", false},
  };
  for (const auto& [name, ok] : cases) EXPECT_EQ(checkFileName(name).ok(), ok) << name;
}

}  // namespace
}  // namespace jev
