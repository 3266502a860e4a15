/*
 * Checks where the launcher keeps its settings and game data. A copy whose executable sits in a
 * writable folder with no installer marker keeps everything beside itself; a marker file or an
 * unwritable folder sends it to the user's data directory instead. That directory follows
 * XDG_DATA_HOME when it is absolute and otherwise falls back to .local/share under HOME. Tests
 * steer the executable location through overrideExecutablePathForTests and set it back to empty at
 * the end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "core/isolation.h"
#include "core/settings.h"
#include "platform/paths.h"
#include "support/scoped_env.h"
#include "support/test_host.h"

namespace jev {
namespace {

namespace fs = std::filesystem;

// HOME is fixed so the fallback path is predictable; the loop then sets or unsets XDG_DATA_HOME
// for each case.
TEST(DataDir, UserDataDirFollowsXdgDataHome) {
  test::ScopedEnv home("HOME", "/home/p");
  struct Case {
    const char* xdg;  // nullptr: unset
    std::string want;
  } cases[] = {
      {"/xdg/data", "/xdg/data/jev-launcher"},
      {"", "/home/p/.local/share/jev-launcher"},
      {"rel/data", "/home/p/.local/share/jev-launcher"},  // relative values are invalid
      {nullptr, "/home/p/.local/share/jev-launcher"},
  };
  test::ScopedEnv keep("XDG_DATA_HOME", "");
  for (const auto& c : cases) {
    if (c.xdg)
      setenv("XDG_DATA_HOME", c.xdg, 1);
    else
      unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(platform::userDataDir(), c.want) << (c.xdg ? c.xdg : "(unset)");
  }
}

// Settings go to jev-launcher.json and games under data, both beside the executable, and loading
// settings creates that file there without creating anything in the XDG directory.
TEST(DataDir, WritableExecutableDirectoryHoldsEverything) {
  test::TempDir dir;
  test::ScopedEnv xdg("XDG_DATA_HOME", dir / "xdg");
  platform::overrideExecutablePathForTests(dir / "jev-launcher");
  EXPECT_EQ(dataDir(), dir.path());
  EXPECT_EQ(settingsPath(), dir / "jev-launcher.json");
  EXPECT_EQ(DefaultGameDir(), dir / "data");
  EXPECT_EQ(resolveRootDir("games"), dir / "games");
  LoadSettings();
  EXPECT_TRUE(fs::exists(dir / "jev-launcher.json"));
  EXPECT_FALSE(fs::exists(dir / "xdg/jev-launcher")) << "a portable copy leaves the user's data directory alone";
  platform::overrideExecutablePathForTests("");
}

// The marker beside the executable outweighs the folder being writable, and the game folder moves
// along with the data directory.
TEST(DataDir, AnInstalledCopyKeepsItsFilesInTheUsersDirectory) {
  test::TempDir dir;
  test::ScopedEnv xdg("XDG_DATA_HOME", dir / "xdg");
  test::spit(dir / kInstalledMarker, "");
  platform::overrideExecutablePathForTests(dir / "jev-launcher");
  EXPECT_EQ(dataDir(), dir / "xdg/jev-launcher") << "the installer's marker wins over a writable folder";
  EXPECT_EQ(DefaultGameDir(), dir / "xdg/jev-launcher/data");
  platform::overrideExecutablePathForTests("");
}

// A missing directory counts as writable, so only a directory that exists and refuses writes moves
// the data away.
TEST(DataDir, OnlyAKnownUnwritableDirectoryCountsAsUnwritable) {
  test::TempDir dir;
  struct Case {
    std::string dir;
    bool writable;
  } cases[] = {
      {dir.path(), true}, {dir / "missing", true},  // nothing to check: the portable layout stays the rule
  };
  for (const auto& c : cases) EXPECT_EQ(platform::isWritableDir(c.dir), c.writable) << c.dir;
  // A directory the process may not write: as root every directory is writable, so the
  // real case (an installed copy run by a user) is tested by the install tests.
  if (geteuid() != 0) {
    // Owner read and execute only, so the process cannot create files in it.
    fs::create_directory(dir / "ro");
    fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(platform::isWritableDir(dir / "ro"));
    test::ScopedEnv xdg("XDG_DATA_HOME", dir / "xdg");
    platform::overrideExecutablePathForTests(dir / "ro/jev-launcher");
    EXPECT_EQ(settingsPath(), dir / "xdg/jev-launcher/jev-launcher.json");
    platform::overrideExecutablePathForTests("");
    // Write permission is given back so the folder and its contents can be deleted afterwards.
    fs::permissions(dir / "ro", fs::perms::owner_all);
  }
}

}  // namespace
}  // namespace jev
