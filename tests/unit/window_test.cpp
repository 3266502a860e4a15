// The window's size rule, the resize-zone edges, the page file and its URL,
// and what the window functions hand to the desktop opener.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <set>
#include <sstream>
#include <thread>

#include <filesystem>

#include "core/fs.h"
#include "core/settings.h"
#include "platform/paths.h"
#include "support/test_host.h"
#include "ui/app_state.h"
#include "ui/host/page_file.h"
#include "ui/window_calls.h"
#include "ui/host/window_size.h"

namespace jev {
namespace {

using test::TempDir;

// Each case gives a screen size and the window size expected for it. The expected sizes follow
// from the case notes. For example, 1024x768 gives 944x688: three quarters would be 768x576, the
// minimums would lift that, and the screen minus 80 on each side is smaller than both minimums.
TEST(WindowSize, ThreeQuartersWithinLimits) {
  struct Case {
    int sw, sh, w, h;
  } cases[] = {
      {1920, 1080, 1440, 810},                           // plain three quarters
      {1366, 768, 1200, 688},                            // minimum width; minimum height loses to screen - 80
      {1280, 1024, 1200, 800},                           // both minimums
      {1024, 768, 944, 688},                             // narrower than 1280: screen - 80 wins
      {2560, 1440, 1920, 1080}, {1600, 900, 1200, 800},  // 1200 x 675 raised to the minimums
  };
  for (const Case& c : cases) {
    EXPECT_EQ(windowSize(c.sw, c.sh), (WindowSize{c.w, c.h})) << c.sw << "x" << c.sh;
  }
}

// Only codes 10 to 17 name an edge. The last case has 10 in its low 32 bits, so it passes only if
// the code is compared as a full 64-bit value rather than cut down to an int.
TEST(WindowSize, HitTestCodesMapToEdges) {
  struct Case {
    int64_t code;
    std::optional<WindowEdge> edge;
  } cases[] = {
      {10, WindowEdge::West},      {11, WindowEdge::East},
      {12, WindowEdge::North},     {13, WindowEdge::NorthWest},
      {14, WindowEdge::NorthEast}, {15, WindowEdge::South},
      {16, WindowEdge::SouthWest}, {17, WindowEdge::SouthEast},
      {2, std::nullopt},           {9, std::nullopt},
      {18, std::nullopt},          {0, std::nullopt},
      {-10, std::nullopt},         {(1LL << 32) + 10, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(edgeForHitTest(c.code), c.edge) << c.code;
}

// Records each edge number the window code hands to the host, so a test can check what got
// through.
class ResizeRecorder : public test::TestHost {
 public:
  void startResize(int edge) override { edges.push_back(edge); }
  std::vector<int> edges;
};

// Three calls go in, but only 17 and 10 are edges, so the host sees {17, 10}. The stdout log must
// still show the refused code 2.
TEST(WindowCalls, StartResizeLogsEveryCodeAndPassesOnlyEdges) {
  ResizeRecorder host;
  testing::internal::CaptureStdout();
  goStartResize(host, 17);
  goStartResize(host, 2);
  goStartResize(host, 10);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(host.edges, (std::vector<int>{17, 10}));
  EXPECT_NE(out.find("[JEV] goStartResize called with edge=17\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[JEV] goStartResize called with edge=2\n"), std::string::npos) << out;
}

TEST(PageFile, FileURLKeepsEveryPathCharacter) {
  struct Case {
    const char* path;
    const char* url;
  } cases[] = {
      {"/tmp/jev-launcher/index.html", "file:///tmp/jev-launcher/index.html"},
      {"/home/a b/#1/50%/?/index.html", "file:///home/a%20b/%231/50%25/%3F/index.html"},
      {"/tmp/back\\slash/index.html", "file:///tmp/back%5Cslash/index.html"},
      {"/tmp/临时/index.html", "file:///tmp/%E4%B8%B4%E6%97%B6/index.html"},
      {"C:\\Users\\a b\\AppData\\Local\\Temp\\jev-launcher\\index.html",
       "file:///C:/Users/a%20b/AppData/Local/Temp/jev-launcher/index.html"},
      {"d:/Temp/jev-launcher/index.html", "file:///d:/Temp/jev-launcher/index.html"},
  };
  for (const Case& c : cases) EXPECT_EQ(fileURL(c.path), c.url);
}

// The second write goes to the same path and replaces the first page's content. The file must end
// up readable by others but writable only by its owner (0644).
TEST(PageFile, WritesAndReplacesThePage) {
  TempDir tmp;
  std::string path = writePageFile(tmp.path(), "<p>one</p>");
  ASSERT_EQ(path, tmp / "jev-launcher/index.html");
  path = writePageFile(tmp.path(), "<p>two</p>");
  EXPECT_EQ(test::slurp(path), "<p>two</p>");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// chmod follows mkdir because mkdir's mode is reduced by the umask. Both a world-writable folder
// and a plain file named like the folder make writePageFile return an empty path.
TEST(PageFile, RefusesAFolderOthersCanWriteOrThatIsNoFolder) {
  TempDir shared, clash;
  ASSERT_EQ(mkdir((shared / "jev-launcher").c_str(), 0777), 0);
  ASSERT_EQ(chmod((shared / "jev-launcher").c_str(), 0777), 0);
  EXPECT_EQ(writePageFile(shared.path(), "<p>x</p>"), "");
  test::spit(clash / "jev-launcher", "a file");
  EXPECT_EQ(writePageFile(clash.path(), "<p>x</p>"), "");
}

// A desktop opener on PATH that records what it was asked to open.
class Opener : public testing::Test {
 protected:
  // The test moves into work_ so relative paths given to the window functions resolve there. A
  // fake xdg-open is installed before any test body runs.
  void SetUp() override {
    oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    oldCwd_ = cwd;
    ASSERT_EQ(chdir(work_.path().c_str()), 0);
    install("xdg-open");
  }
  // Restores PATH and the working directory that SetUp changed, so later tests see the process as
  // it was.
  void TearDown() override {
    setenv("PATH", oldPath_.c_str(), 1);
    (void)chdir(oldCwd_.c_str());
  }

  // The script appends its own name and its arguments as one line to the record file. PATH is set
  // to bin_ alone, so only fake openers can be found.
  void install(const std::string& name) {
    std::string script = "#!/bin/sh\nprintf '%s\\n' \"" + name + " $*\" >> '" + record() + "'\n";
    test::spit(bin_ / name, script);
    ASSERT_EQ(chmod((bin_ / name).c_str(), 0755), 0);
    setenv("PATH", bin_.path().c_str(), 1);
  }

  std::string record() const { return work_ / "opened.txt"; }

  // What the opener was asked to open by `call`, waiting for at least
  // `expected` entries. Openers start in call order but finish in any: a web
  // address opened after `call` shows that anything `call` started has had
  // its chance.
  std::set<std::string> openedBy(const std::function<void()>& call, size_t expected) {
    // Removes the record so lines from an earlier call are not counted for this one.
    unlink(record().c_str());
    call();
    // A sentinel address opened after the call under test. Once its line appears, openers started
    // by the call have had time to write theirs.
    goOpenURL("https://end.invalid/");
    std::set<std::string> lines;
    // Polls up to 400 times at 25 ms, about ten seconds. If time runs out, whatever was read last
    // is returned and the comparison in the test reports the difference.
    for (int i = 0; i < 400; ++i) {
      std::istringstream in(test::slurp(record()));
      lines.clear();
      bool ended = false;
      for (std::string l; std::getline(in, l);) {
        if (l.ends_with(" https://end.invalid/"))
          ended = true;
        else
          lines.insert(l);
      }
      if (ended && lines.size() >= expected) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return lines;
  }

  TempDir work_, bin_;
  std::string oldPath_, oldCwd_;
};

// Only http and https addresses reach the opener. File URLs, bare paths, other schemes, an
// option-like "-h" and the empty string must start nothing.
TEST_F(Opener, OpensOnlyWebAddresses) {
  struct Case {
    std::string url;
    bool opened;
  } cases[] = {
      {"https://modrinth.com/mod/sodium", true},
      {"http://127.0.0.1:8080/a b?c=1&d=\"x\"", true},
      {"file:///etc/passwd", false},
      {"/usr/bin/xterm", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com/file", false},
      {"-h", false},
      {"", false},
  };
  for (const Case& c : cases) {
    std::set<std::string> want;
    if (c.opened) want.insert("xdg-open " + c.url);
    auto opened = openedBy([&] { goOpenURL(c.url); }, want.size());
    EXPECT_EQ(opened, want) << c.url;
  }
}

// Folders of the launcher's directory and of the game directory are opened
// (made first when missing); nothing else the page names is made or opened.
TEST_F(Opener, OpensOnlyTheLaunchersFoldersCreatingThemAndAddressesAsURLs) {
  // Makes work_ the launcher's directory, so relative folder names resolve under it. The game
  // directory is set under the state mutex as another allowed root.
  platform::overrideExecutablePathForTests(work_ / "jev-launcher");
  TempDir game, elsewhere;
  {
    std::lock_guard lock(appState().mu);
    appState().settings = std::make_shared<Settings>(DefaultSettings());
    appState().settings->GameDir = game.path();
  }
  test::spit(work_ / "plain.txt", "x");
  // A link inside work_ that points outside it. The "link-out/made3" case checks that a path
  // leaving through a link is neither made nor opened.
  ASSERT_EQ(symlink(elsewhere.path().c_str(), (work_ / "link-out").c_str()), 0);
  struct Case {
    std::string path;
    std::set<std::string> opened;
  } cases[] = {
      {".", {"xdg-open " + work_.path()}},
      {"data/mods", {"xdg-open " + (work_ / "data/mods")}},
      {work_ / "abs dir", {"xdg-open " + (work_ / "abs dir")}},
      {game / "mods", {"xdg-open " + (game / "mods")}},
      {"https://www.minecraft.net/", {"xdg-open https://www.minecraft.net/"}},
      {"ftp://example.com/", {}},
      {"plain.txt", {}},
      {elsewhere.path(), {}},
      {elsewhere / "made", {}},
      {"../" + baseName(elsewhere.path()) + "/made2", {}},
      {"link-out/made3", {}},
      {"/", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(openedBy([&] { goOpenFolder(c.path); }, c.opened.size()), c.opened) << c.path;
  }
  // Opening "data/mods" must have created it as a real directory, not just passed the name to the
  // opener.
  struct stat st {};
  EXPECT_EQ(stat((work_ / "data/mods").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_TRUE(std::filesystem::is_directory(game / "mods"));
  // Checks that none of the refused paths under or through elsewhere created anything.
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path())) << "nothing made outside";
  // Drops the shared settings so the game directory set here does not leak into other tests.
  std::lock_guard lock(appState().mu);
  appState().settings.reset();
}

// With xdg-open gone, gio is the only opener on PATH. Its script writes "gio" followed by its
// arguments, hence "gio open <url>".
TEST_F(Opener, FallsBackToGioWithoutXdgOpen) {
  ASSERT_EQ(unlink((bin_ / "xdg-open").c_str()), 0);
  install("gio");
  unlink(record().c_str());
  goOpenURL("https://example.com/");
  std::string got;
  // Waits up to about ten seconds for the opener to write anything.
  for (int i = 0; i < 400 && got.empty(); ++i) {
    got = test::slurp(record());
    if (got.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  EXPECT_EQ(got, "gio open https://example.com/\n");
}

}  // namespace
}  // namespace jev
