/*
 * Tests ResolveVersionPaths, which lays out a version's directories under a root for each
 * isolation mode; resolveRootDir, which anchors relative or empty roots at the executable's
 * folder; and EnsureVersionDirs, which creates the directories in order and stops at the first one
 * it cannot make.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/isolation.h"
#include "platform/paths.h"
#include "support/test_host.h"

namespace jev {
namespace {

namespace fs = std::filesystem;

TEST(Isolation, PathsWithAndWithoutIsolation) {
  test::TempDir dir;
  std::string root = dir / "mc";
  // Without isolation the game, mods and natives directories sit at the root, and resolving
  // creates nothing on disk.
  VersionPaths off = ResolveVersionPaths(root, "1.20.1", IsolationDisabled);
  EXPECT_EQ(off.RootDir, root);
  EXPECT_EQ(off.GameDir, root);
  EXPECT_EQ(off.ModsDir, root + "/mods");
  EXPECT_EQ(off.VersionDir, root + "/versions/1.20.1");
  EXPECT_EQ(off.ClientJar, root + "/versions/1.20.1/1.20.1.jar");
  EXPECT_EQ(off.RuntimeDir, root + "/runtime");
  EXPECT_EQ(NativesDir(off), root + "/natives");
  EXPECT_FALSE(fs::exists(root)) << "resolving without isolation creates nothing";

  // With isolation the game directory and its subfolders move into the version's own directory,
  // and resolving creates them. Libraries, assets and runtime stay shared at the root.
  VersionPaths on = ResolveVersionPaths(root, "1.20.1", IsolationEnabled);
  std::string vdir = root + "/versions/1.20.1";
  EXPECT_EQ(on.GameDir, vdir);
  EXPECT_EQ(on.ModsDir, vdir + "/mods");
  EXPECT_EQ(on.ShaderPacks, vdir + "/shaderpacks");
  EXPECT_EQ(NativesDir(on), vdir + "/natives");
  EXPECT_EQ(on.LibrariesDir, root + "/libraries");
  EXPECT_EQ(on.AssetsDir, root + "/assets");
  EXPECT_EQ(on.RuntimeDir, root + "/runtime");
  for (const char* d : {"mods", "config", "saves", "resourcepacks", "shaderpacks", "logs", "crash-reports"})
    EXPECT_TRUE(fs::is_directory(vdir + "/" + d)) << d;

  EXPECT_EQ(ResolveVersionPaths(root, "x", 7).GameDir, root) << "unknown modes count as disabled";
}

TEST(Isolation, RelativeAndEmptyRootsFollowTheExecutable) {
  platform::overrideExecutablePathForTests("/app/jev-launcher");
  struct Case {
    std::string in, want;
  } cases[] = {
      {"games", "/app/games"},
      {"./games/../mc//x/", "/app/mc/x"},
      {"", "/app/data"},
      {"/abs//root/", "/abs//root/"},  // an absolute root is taken as written
  };
  // Relative roots are cleaned and joined to the executable's folder, and an empty one becomes its
  // data subfolder.
  for (const auto& c : cases) EXPECT_EQ(resolveRootDir(c.in), c.want) << c.in;
  // RootDir keeps the absolute root exactly as written, but the paths derived from it are
  // normalized.
  VersionPaths p = ResolveVersionPaths("/abs//root/", "v", IsolationDisabled);
  EXPECT_EQ(p.RootDir, "/abs//root/");
  EXPECT_EQ(p.GameDir, "/abs/root");
  EXPECT_EQ(p.LibrariesDir, "/abs/root/libraries");

  // With no executable path, a relative root resolves against the current directory instead.
  platform::overrideExecutablePathForTests("");
  EXPECT_EQ(resolveRootDir("games"), (fs::current_path() / "games").string());
}

TEST(Isolation, EnsureStopsAtTheFirstFailure) {
  test::TempDir dir;
  VersionPaths p = ResolveVersionPaths(dir.path(), "1.20.1", IsolationDisabled);
  // A file at ConfigDir makes creation fail there; the error names config.
  test::spit(p.ConfigDir, "a file where a directory belongs");
  Status st = EnsureVersionDirs(p);
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.error().message().find("config"), std::string::npos) << st.error().message();
  // The directories created before config exist and saves, which comes after it, does not, so
  // creation runs in order and stops at the failure.
  EXPECT_TRUE(fs::is_directory(p.VersionDir));
  EXPECT_TRUE(fs::is_directory(p.ModsDir));
  EXPECT_FALSE(fs::exists(p.SavesDir));

  fs::remove(p.ConfigDir);
  ASSERT_TRUE(EnsureVersionDirs(p).ok());
  for (const auto* d : {&p.SavesDir, &p.LibrariesDir, &p.AssetsDir, &p.RuntimeDir}) EXPECT_TRUE(fs::is_directory(*d));
  // The version directory is created with mode 0755.
  EXPECT_EQ(fs::status(p.VersionDir).permissions() & fs::perms::all, static_cast<fs::perms>(0755));
}

}  // namespace
}  // namespace jev
