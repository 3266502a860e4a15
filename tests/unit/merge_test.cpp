/*
 * Checks how a version document that inherits from a parent is resolved. libKey gives the identity
 * used to deduplicate libraries, and MergeInheritedDetail combines parent and child. Libraries are
 * taken child first and the first holder of each key is kept, fields and whole records fall back
 * to the parent only when the child's are empty, and argument lists are the parent's entries
 * followed by the child's. parentDetail sets every field to a recognisable value, and the stored
 * 1.16.5 and 1.20.1 documents check the merge against real data.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/libraries.h"
#include "core/inherit.h"
#include "core/natives.h"
#include "support/test_host.h"

namespace jev {
namespace {

TEST(LibKey, IdentityIgnoresTheVersionAndKeepsTheClassifier) {
  struct Case {
    std::string name, key;
  } cases[] = {
      {"", ""},
      {"justaname", ""},
      {"org.ow2.asm:asm", "org.ow2.asm:asm"},
      {"org.ow2.asm:asm:9.5", "org.ow2.asm:asm"},
      {"org.lwjgl:lwjgl:3.3.1:natives-linux", "org.lwjgl:lwjgl:natives-linux"},
      {"a:b:1:natives:extra", "a:b:natives"},
      {"a:b:1:", "a:b:"},
      {":", ":"},
  };
  for (const Case& c : cases) EXPECT_EQ(libKey(c.name), c.key) << c.name;
}

Library lib(const std::string& name, const std::string& url = "") {
  Library l;
  l.Name = name;
  l.URL = url;
  return l;
}

// Renders each library as name@URL, so an expectation shows which side, parent or child, each
// entry came from.
std::vector<std::string> names(const std::vector<Library>& libs) {
  std::vector<std::string> out;
  for (const Library& l : libs) out.push_back(l.Name + (l.URL.empty() ? "" : "@" + l.URL));
  return out;
}

// Every field is filled so each fallback can be told apart. The nocolon library has an empty key,
// and InheritsFrom is empty.
VersionDetail parentDetail() {
  VersionDetail p;
  p.ID = "1.20.1";
  p.MainClass = "net.minecraft.client.main.Main";
  p.Assets = "5";
  p.Type = "release";
  p.MinecraftArguments = "--legacy";
  p.Arguments.Game = {"\"--username\"", "\"${auth_player_name}\""};
  p.Arguments.JVM = {"\"-Djava.library.path=${natives_directory}\""};
  p.Libraries = {lib("org.ow2.asm:asm:9.3", "parent"), lib("org.lwjgl:lwjgl:3.3.1:natives-linux", "parent"),
                 lib("nocolon", "parent"), lib("com.mojang:brigadier:1.1.8", "parent")};
  p.Downloads.Client = {"", "https://piston-data.mojang.com/client.jar", "c0", 10};
  p.Downloads.Server = {"", "https://piston-data.mojang.com/server.jar", "s0", 20};
  p.AssetIndex = {"5", "https://piston-meta.mojang.com/5.json", "a5", 1, 2};
  p.JavaVersion = {"java-runtime-gamma", 17};
  p.InheritsFrom = "";
  return p;
}

TEST(MergeInheritedDetail, LibrariesChildFirstFirstKeyWins) {
  VersionDetail child;
  child.Libraries = {lib("net.minecraftforge:forge:47.1.0", "child"), lib("org.ow2.asm:asm:9.5", "child"),
                     lib("org.lwjgl:lwjgl:3.3.1", "child"), lib("org.ow2.asm:asm:9.6", "child-dup"), lib("", "child")};
  VersionDetail merged = MergeInheritedDetail(parentDetail(), child);
  // asm 9.5 claims the key org.ow2.asm:asm first, so the child's 9.6 and the parent's 9.3 are
  // dropped. The classifier-less lwjgl does not shadow the parent's natives-linux entry. Both
  // empty-keyed entries, the child's unnamed one and the parent's nocolon, are left out.
  EXPECT_EQ(names(merged.Libraries),
            (std::vector<std::string>{"net.minecraftforge:forge:47.1.0@child", "org.ow2.asm:asm:9.5@child",
                                      "org.lwjgl:lwjgl:3.3.1@child", "org.lwjgl:lwjgl:3.3.1:natives-linux@parent",
                                      "com.mojang:brigadier:1.1.8@parent"}));
}

// A loader over 1.14-1.18 keeps this system's LWJGL: the game's macOS-only
// 3.2.1 entries share their keys with 3.2.2 and come first, and each 3.2.2
// module is listed twice, once for its JAR and once for its natives.
TEST(MergeInheritedDetail, LibrariesForOtherSystemsNeverShadowOnesForThisSystem) {
  Result<VersionDetail> parent = decodeVersionDetail(test::slurp(test::testData("mojang/versions/1.16.5.json")));
  ASSERT_TRUE(parent.ok());
  VersionDetail child;
  child.Libraries = {lib("net.minecraftforge:forge:1.16.5-36.2.39", "child")};
  VersionDetail merged = MergeInheritedDetail(*parent, child);

  LibraryPlan plan = planLibraries(merged.Libraries, "/mc/client.jar", "/mc/libraries");
  std::string cp = ::testing::PrintToString(plan.classpath);
  EXPECT_NE(cp.find("/lwjgl/3.2.2/lwjgl-3.2.2.jar"), std::string::npos);
  EXPECT_NE(cp.find("/lwjgl-glfw/3.2.2/lwjgl-glfw-3.2.2.jar"), std::string::npos);
  EXPECT_EQ(cp.find("3.2.1"), std::string::npos);
  // The natives list must also hold only 3.2.2 LWJGL files.
  std::vector<std::string> natives = nativesJarPaths(merged);
  EXPECT_EQ(natives.size(), 8u);  // seven LWJGL modules and text2speech
  for (const std::string& n : natives) {
    if (n.find("lwjgl") != std::string::npos) {
      EXPECT_NE(n.find("3.2.2"), std::string::npos) << n;
    }
  }

  // The entries for other systems stay, with their rules, for the written form.
  size_t excluded = 0;
  for (const Library& l : merged.Libraries) excluded += libraryAllowed(l) ? 0 : 1;
  size_t excludedInParent = 0;
  for (const Library& l : parent->Libraries) excludedInParent += libraryAllowed(l) ? 0 : 1;
  EXPECT_EQ(excluded, excludedInParent);
  EXPECT_GT(excluded, 0u);
  // The child leaves Logging and ReleaseTime empty, so the parent's values are used.
  EXPECT_EQ(merged.Logging, parent->Logging);
  EXPECT_EQ(merged.ReleaseTime, parent->ReleaseTime);
}

TEST(MergeInheritedDetail, FieldsFallBackToTheParentOnlyWhenEmpty) {
  const VersionDetail parent = parentDetail();

  // An empty child takes everything from the parent but its own identity.
  VersionDetail empty;
  empty.ID = "1.20.1-forge-47.1.0";
  empty.InheritsFrom = "1.20.1";
  VersionDetail m = MergeInheritedDetail(parent, empty);
  EXPECT_EQ(m.ID, "1.20.1-forge-47.1.0");
  EXPECT_EQ(m.Type, "");  // not inherited
  EXPECT_EQ(m.InheritsFrom, "1.20.1");
  EXPECT_EQ(m.MainClass, parent.MainClass);
  EXPECT_EQ(m.Assets, parent.Assets);
  EXPECT_EQ(m.MinecraftArguments, parent.MinecraftArguments);
  EXPECT_EQ(m.Arguments, parent.Arguments);
  EXPECT_EQ(m.Downloads, parent.Downloads);
  EXPECT_EQ(m.AssetIndex, parent.AssetIndex);
  EXPECT_EQ(m.JavaVersion, parent.JavaVersion);

  // A full child keeps its own values; its argument lists extend the parent's.
  VersionDetail full;
  full.MainClass = "cpw.mods.bootstraplauncher.BootstrapLauncher";
  full.Assets = "legacy";
  full.MinecraftArguments = "--tweak";
  full.Arguments.Game = {"\"--launchTarget\"", "\"forgeclient\""};
  full.Arguments.JVM = {"\"-DlibraryDirectory=${library_directory}\""};
  full.Downloads.Client = {"", "https://example.invalid/client.jar", "", 0};
  full.AssetIndex = {"legacy", "https://example.invalid/legacy.json", "", 0, 0};
  full.JavaVersion = {"", 21};
  // m is reused, so every field checked below comes from this second merge.
  m = MergeInheritedDetail(parent, full);
  EXPECT_EQ(m.MainClass, full.MainClass);
  EXPECT_EQ(m.Assets, full.Assets);
  EXPECT_EQ(m.MinecraftArguments, full.MinecraftArguments);
  EXPECT_EQ(m.Arguments.Game, (std::vector<std::string>{"\"--username\"", "\"${auth_player_name}\"",
                                                        "\"--launchTarget\"", "\"forgeclient\""}));
  EXPECT_EQ(m.Arguments.JVM, (std::vector<std::string>{"\"-Djava.library.path=${natives_directory}\"",
                                                       "\"-DlibraryDirectory=${library_directory}\""}));
  EXPECT_EQ(m.Downloads, full.Downloads);  // server stays the child's empty one
  EXPECT_EQ(m.AssetIndex, full.AssetIndex);
  EXPECT_EQ(m.JavaVersion, full.JavaVersion);
}

// Records are taken whole: a partly filled child record is replaced, never mixed.
TEST(MergeInheritedDetail, RecordsFallBackWhole) {
  const VersionDetail parent = parentDetail();
  VersionDetail child;
  child.Downloads.Client.SHA1 = "child-sha";  // no URL
  child.Downloads.Server.URL = "https://example.invalid/server.jar";
  child.AssetIndex.ID = "child-index";                 // no URL
  child.JavaVersion.Component = "java-runtime-delta";  // major 0
  child.Arguments.Game.present = true;                 // present but empty
  // A record counts as set only when its deciding field is set: the URL for the client download
  // and the asset index, and the major version for Java. The child's server URL is discarded along
  // with the rest of Downloads, and a Game list marked present but holding no entries still falls
  // back.
  VersionDetail m = MergeInheritedDetail(parent, child);
  EXPECT_EQ(m.Downloads, parent.Downloads);
  EXPECT_EQ(m.AssetIndex, parent.AssetIndex);
  EXPECT_EQ(m.JavaVersion, parent.JavaVersion);
  EXPECT_EQ(m.Arguments.Game, parent.Arguments.Game);
}

// A modern Forge or NeoForge document adds options to the game's own: the
// merged command line still names the player, the version and the folders.
TEST(MergeInheritedDetail, LoaderArgumentsExtendTheGamesOwn) {
  Result<VersionDetail> parent = decodeVersionDetail(test::slurp(test::testData("mojang/versions/1.20.1.json")));
  ASSERT_TRUE(parent.ok());
  VersionDetail child;
  child.InheritsFrom = "1.20.1";
  child.Arguments.Game = {"\"--launchTarget\"", "\"forgeclient\"", "\"--fml.forgeVersion\"", "\"47.1.0\""};
  child.Arguments.JVM = {"\"-DlibraryDirectory=${library_directory}\""};
  VersionDetail m = MergeInheritedDetail(*parent, child);
  // Each of the game's own options appears exactly once, and the loader's entries follow at the
  // end of both lists.
  for (const char* option : {"\"--username\"", "\"--version\"", "\"--gameDir\"", "\"--assetsDir\"", "\"--accessToken\"",
                             "\"--launchTarget\""}) {
    EXPECT_EQ(std::count(m.Arguments.Game.begin(), m.Arguments.Game.end(), option), 1) << option;
  }
  EXPECT_EQ(m.Arguments.Game.back(), "\"47.1.0\"");
  EXPECT_EQ(m.Arguments.JVM.back(), "\"-DlibraryDirectory=${library_directory}\"");

  // A child that repeats the game's whole list is not doubled.
  VersionDetail repeating;
  repeating.Arguments.Game = parent->Arguments.Game;
  repeating.Arguments.Game.push_back("\"--extra\"");
  m = MergeInheritedDetail(*parent, repeating);
  // When the child's list already begins with the parent's whole list, the child's list is used as
  // it stands.
  EXPECT_EQ(m.Arguments.Game, repeating.Arguments.Game);
}

TEST(MergeInheritedDetail, InputsStayUnchanged) {
  const VersionDetail parent = parentDetail();
  VersionDetail child;
  child.Libraries = {lib("org.ow2.asm:asm:9.5")};
  const VersionDetail parentCopy = parent, childCopy = child;
  VersionDetail m = MergeInheritedDetail(parent, child);
  EXPECT_EQ(parent, parentCopy);
  EXPECT_EQ(child, childCopy);
  // Three libraries remain: the child's asm 9.5 shadows the parent's 9.3, nocolon drops out, and
  // the lwjgl natives and brigadier stay.
  EXPECT_EQ(m.Libraries.size(), 3u);
}

}  // namespace
}  // namespace jev
