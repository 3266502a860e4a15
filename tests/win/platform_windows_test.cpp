// The Windows platform layer against the real system calls (under wine in CI):
// child processes with their command line, exit code, directory and time
// limit; data protection; file locks and identity; the machine's words.
#include <gtest/gtest.h>

#include <regex>

#include "core/fs.h"
#include "core/settings.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/secret.h"
#include "platform/system.h"

namespace jev::platform {
namespace {

// jev-win-child.exe is built beside this test program.
std::string childProgram() {
  std::string self = executablePath();
  return self.substr(0, self.find_last_of('/') + 1) + "jev-win-child.exe";
}

std::vector<std::string> argLines(const std::string& output) {
  std::vector<std::string> args;
  size_t pos = 0;
  while (pos < output.size()) {
    size_t end = output.find('\n', pos);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("arg=", 0) == 0) args.push_back(line.substr(4));
    pos = end + 1;
  }
  return args;
}

struct TempDir {
  std::string path;
  TempDir() {
    auto made = makeTempDir("jev-wintest-");
    EXPECT_TRUE(made) << made.error().message();
    path = *made;
  }
  ~TempDir() { (void)removeTree(path); }
};

TEST(WindowsProcess, ArgumentsArriveAsGiven) {
  // The C runtime's parser must read back exactly what was quoted.
  std::vector<std::string> args = {"plain",         "two words", "",
                                   "quote\"inside", "trail\\",   "C:\\dir with space\\",
                                   "back\\\\\"q\"", "tab\there", "中文 参数"};
  auto run = runAndCapture(childProgram(), args);
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_EQ(run->exitCode, 0);
  EXPECT_EQ(argLines(run->output), args);
}

TEST(WindowsProcess, ExitCodeDirectoryAndMissingProgram) {
  TempDir dir;
  auto run = runAndCapture(childProgram(), {"exit:7"}, 64 * 1024, dir.path);
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_EQ(run->exitCode, 7);
  std::string leaf = dir.path.substr(dir.path.find_last_of('/') + 1);
  EXPECT_NE(run->output.find(leaf), std::string::npos) << run->output;

  auto missing = runAndCapture(dir.path + "/no-such-program.exe", {});
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message().find("no-such-program.exe"), std::string::npos);
}

TEST(WindowsProcess, ARunPastItsLimitIsEndedAndReported) {
  auto run = runAndCapture(childProgram(), {"sleep"}, 64 * 1024, "", std::chrono::milliseconds(300));
  ASSERT_FALSE(run);
  EXPECT_NE(run.error().message().find("毫秒内没有结束"), std::string::npos) << run.error().message();
}

TEST(WindowsProcess, OutputBeyondTheLimitIsCut) {
  std::vector<std::string> args(200, std::string(100, 'x'));
  auto run = runAndCapture(childProgram(), args, 1000);
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_EQ(run->output.size(), 1000u);
  EXPECT_EQ(run->exitCode, 0);
}

// The watched game process: its output through our pipe, its own exit code,
// and failures to start it.
TEST(WindowsProcess, WatchedChildEndsWithItsOwnCode) {
  TempDir dir;
  Result<Child> c = spawnWatched(childProgram(), {"exit:3"}, dir.path);
  ASSERT_TRUE(c.ok()) << c.error().message();
  std::string output;
  readChildOutput(*c, [&](std::string_view piece) { output += piece; });
  EXPECT_EQ(argLines(output), (std::vector<std::string>{"exit:3"}));
  EXPECT_EQ(waitChild(*c), 3);
  EXPECT_FALSE(spawnWatched(dir.path + "/no-such-java.exe", {}, dir.path).ok());
  EXPECT_FALSE(spawnWatched(childProgram(), {"exit:0"}, dir.path + "/missing-dir").ok());
}

TEST(WindowsSecret, RoundTripAndRejectedForms) {
  auto stored = protectSecret("refresh-token-Ωμ");
  ASSERT_TRUE(stored) << stored.error().message();
  EXPECT_EQ(stored->find("refresh-token"), std::string::npos);
  auto back = unprotectSecret(*stored);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, "refresh-token-Ωμ");

  // A damaged blob is refused only by real DPAPI: wine's stores the data unauthenticated.
  for (const std::string& bad : {std::string("refresh-token"), std::string("jevdpapi1:!!")})
    EXPECT_FALSE(unprotectSecret(bad)) << bad;
}

TEST(WindowsFile, LockIsExclusiveButLeavesTheBytesReachable) {
  TempDir dir;
  std::string path = dir.path + "/part.tmp";
  auto a = openFile(path, OpenMode::ReadWrite);
  auto b = openFile(path, OpenMode::ReadWrite);
  ASSERT_TRUE(a && b);
  auto first = a->lockExclusive(false);
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_TRUE(*first);
  auto second = b->lockExclusive(false);
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_FALSE(*second);
  // Data written through the locked handle reads back through the other.
  ASSERT_TRUE(a->writeAllAt("hello", 5, 0));
  char buf[8] = {};
  auto n = b->readAt(buf, sizeof buf, 0);
  ASSERT_TRUE(n);
  EXPECT_EQ(std::string(buf, *n), "hello");
  ASSERT_TRUE(a->close());
  auto after = b->lockExclusive(false);
  ASSERT_TRUE(after);
  EXPECT_TRUE(*after);
}

TEST(WindowsFile, IdentityFollowsTheNameAndDevicesAreRefused) {
  TempDir dir;
  std::string path = dir.path + "/a", moved = dir.path + "/b";
  auto f = openFile(path, OpenMode::ReadWrite);
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->isAt(path));
  ASSERT_TRUE(renameFile(path, moved));
  EXPECT_FALSE(f->isAt(path));
  EXPECT_TRUE(f->isAt(moved));

  EXPECT_FALSE(openFile("NUL", OpenMode::ReadRegular));
  EXPECT_TRUE(openFile(moved, OpenMode::ReadRegular));
}

TEST(WindowsFile, TempDirTreeIsRemovedWhole) {
  std::string path;
  {
    auto made = makeTempDir("jev-tree-");
    ASSERT_TRUE(made) << made.error().message();
    path = *made;
  }
  ASSERT_TRUE(makeDirs(path + "/x/y"));
  ASSERT_TRUE(writeFileAtomic(path + "/x/y/z.txt", "z"));
  ASSERT_TRUE(removeTree(path));
  EXPECT_FALSE(readFile(path + "/x/y/z.txt"));
  EXPECT_TRUE(removeTree(path));  // missing: no error
}

TEST(WindowsSystem, TheMachinesWords) {
  EXPECT_STREQ(kRulesArch, "x86_64");
  EXPECT_STREQ(kNativesOS, "windows");
  EXPECT_STREQ(kClasspathSeparator, ";");
  EXPECT_TRUE(std::regex_match(osVersion(), std::regex(R"(\d+\.\d+)"))) << osVersion();
  EXPECT_TRUE(isWritableDir(tempDir()));
  std::string data = userDataDir();
  EXPECT_TRUE(isAbsolute(data)) << data;
  EXPECT_EQ(data.substr(data.size() - 13), "/JEV Launcher");
}

// The portable ZIP keeps everything beside the program; the installer's copy
// (in the user's writable programs folder, with the installer's marker file)
// keeps it in %LOCALAPPDATA%\JEV Launcher, where uninstalling leaves it.
TEST(WindowsDataDir, PortableBesideTheProgramInstalledInLocalAppData) {
  TempDir dir;
  struct Case {
    const char* layout;
    bool marker;
    std::string want;
  } cases[] = {
      {"portable ZIP", false, dir.path},
      {"installed", true, userDataDir()},
  };
  for (const auto& c : cases) {
    if (c.marker) ASSERT_TRUE(writeFileAtomic(dir.path + "/" + kInstalledMarker, ""));
    overrideExecutablePathForTests(dir.path + "/jev-launcher.exe");
    EXPECT_EQ(dataDir(), c.want) << c.layout;
    EXPECT_EQ(settingsPath(), c.want + "/jev-launcher.json") << c.layout;
  }
  overrideExecutablePathForTests("");
}

}  // namespace
}  // namespace jev::platform
