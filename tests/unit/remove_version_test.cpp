/*
 * Tests deleting an installed version against a small game folder that makeGame rebuilds for each
 * case. Every case lists the whole tree before and after the call, so any extra deletion shows up
 * as a difference. That covers a link's target, the shared saves and sibling versions. Ids that
 * are empty, only dots, or climbing paths are refused before anything is touched. A link standing
 * where a version folder belongs counts as missing. A version that others name in inheritsFrom is
 * refused with its heirs listed.
 */
#include "core/remove_version.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "support/test_host.h"

namespace jev {
namespace {

namespace fs = std::filesystem;

// A game directory with a game version two loader versions inherit from, an
// isolated loader version holding worlds, mods and a link to a folder outside,
// a version nothing inherits from, and a link in the place of a version.
void makeGame(const test::TempDir& t) {
  // Writes versions/<id>/<id>.json. The id and inheritsFrom keys inside it are what the
  // inheritance lookup reads.
  auto version = [&](const std::string& id, const std::string& json) {
    fs::create_directories(t / ("game/versions/" + id));
    test::spit(t / ("game/versions/" + id + "/" + id + ".json"), json);
  };
  version("1.20.1", R"({"id":"1.20.1","type":"release"})");
  version("1.20.1-forge-47.2.0", R"({"id":"1.20.1-forge-47.2.0","inheritsFrom":"1.20.1"})");
  version("fabric-loader-0.15.11-1.20.1", R"({"id":"fabric-loader-0.15.11-1.20.1","inheritsFrom":"1.20.1"})");
  version("1.19.4", R"({"id":"1.19.4","type":"release"})");
  const std::string fabric = t / "game/versions/fabric-loader-0.15.11-1.20.1";
  fs::create_directories(fabric + "/saves/World");
  fs::create_directories(fabric + "/mods");
  test::spit(fabric + "/saves/World/level.dat", "level");
  test::spit(fabric + "/mods/fabric-api.jar", "jar");
  fs::create_directories(t / "outside/kept");
  test::spit(t / "outside/kept/world.dat", "kept");
  // A link inside the folder being deleted: deletion must remove the link itself, so
  // outside/kept/world.dat stays in the after-tree.
  fs::create_directory_symlink(t / "outside/kept", fabric + "/linked-saves");
  // A directory link in the versions folder, so a version folder whose path resolves outside the
  // game folder can be tested.
  fs::create_directory_symlink(t / "outside", t / "game/versions/linked");
  fs::create_directories(t / "game/saves/Shared");
  test::spit(t / "game/saves/Shared/level.dat", "shared");
}

// Every path below `root`, links not followed.
std::set<std::string> tree(const std::string& root) {
  std::set<std::string> out;
  // The default iterator does not descend through directory links. Each link shows up once as an
  // entry, and its target's files are listed through their own path under the temp folder.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    out.insert(fs::relative(it->path(), root).string());
  }
  return out;
}

TEST(RemoveVersion, DeletesOnlyTheVersionsOwnFolder) {
  struct Case {
    std::string id;
    std::string error;  // a part of the refusal's text; empty: deleted
  } cases[] = {
      {"1.18", "版本 1.18 不存在"},
      {"", "版本 id 不可用"},
      {".", "版本 id 不可用"},
      {"..", "版本 id 不可用"},
      {"../saves", "版本 id 不可用"},
      {"1.20.1/..", "版本 id 不可用"},
      {"linked", "版本 linked 不存在"},  // a link is no version folder
      {"1.20.1", "版本 1.20.1 不能删除: 1.20.1-forge-47.2.0、fabric-loader-0.15.11-1.20.1 继承自它"},
      {"fabric-loader-0.15.11-1.20.1", ""},
      {"1.19.4", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    test::TempDir t;
    makeGame(t);
    // Snapshot taken before the call, so a refusal can be checked to have changed nothing at all.
    const std::set<std::string> before = tree(t.path());
    Status st = RemoveVersion(t / "game", c.id);
    std::set<std::string> want = before;
    if (c.error.empty()) {
      ASSERT_TRUE(st.ok()) << st.error().message();
      const std::string gone = "game/versions/" + c.id;
      // Drops the version folder and everything under it from the expected tree. The trailing "/"
      // in the prefix test stops "game/versions/1.20.1" from also matching
      // "game/versions/1.20.1-forge-47.2.0".
      std::erase_if(want, [&](const std::string& p) { return p == gone || p.rfind(gone + "/", 0) == 0; });
    } else {
      ASSERT_FALSE(st.ok());
      // Only a fragment of the message is matched, while the tree comparison below proves nothing
      // was deleted.
      EXPECT_NE(st.error().message().find(c.error), std::string::npos) << st.error().message();
    }
    EXPECT_EQ(tree(t.path()), want);
  }
}

// Heirs first, then the base version: once neither heir's json names "1.20.1", that version's
// removal is allowed.
TEST(RemoveVersion, OnceItsHeirsAreGoneTheGameVersionGoes) {
  test::TempDir t;
  makeGame(t);
  // The heirs come back in the same order the refusal message lists them.
  EXPECT_EQ(versionsInheriting(t / "game", "1.20.1"),
            (std::vector<std::string>{"1.20.1-forge-47.2.0", "fabric-loader-0.15.11-1.20.1"}));
  for (const char* id : {"1.20.1-forge-47.2.0", "fabric-loader-0.15.11-1.20.1", "1.20.1"}) {
    Status st = RemoveVersion(t / "game", id);
    EXPECT_TRUE(st.ok()) << id << ": " << st.error().message();
  }
  EXPECT_FALSE(fs::exists(t / "game/versions/1.20.1"));
  EXPECT_TRUE(fs::exists(t / "game/versions/1.19.4/1.19.4.json"));
}

TEST(InstalledVersionDir, NamesTheExistingFolder) {
  test::TempDir t;
  makeGame(t);
  Result<std::string> dir = installedVersionDir(t / "game", "1.19.4");
  ASSERT_TRUE(dir.ok()) << dir.error().message();
  // equivalent, not string equality, because the returned path may be spelled differently from the
  // one built here.
  EXPECT_TRUE(fs::equivalent(*dir, t / "game/versions/1.19.4"));
  EXPECT_FALSE(installedVersionDir(t / "game", "1.18").ok());
}

}  // namespace
}  // namespace jev
