/*
 * Tests the crash diagnosis: evidence from the game's printed output, latest.log, a crash report
 * and the mods folder goes into diagnose, which names a cause, title, action, advice and a few
 * lines to show, or gives nothing when no known cause is found. Sample logs are read from
 * tests/data/crashes under the source tree, and mod JARs are built in memory as zips holding just
 * one Fabric or Forge metadata file. gatherEvidence and readTail are also checked for which files
 * of a game folder count and how much of a log is read.
 */
#include "core/diagnosis.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/text.h"
#include "support/game_world.h"
#include "support/test_host.h"

namespace jev {
namespace {

// Reads a sample by name from the source tree, so the tests rely on JEV_SOURCE_DIR pointing at it.
std::string crashText(const std::string& name) {
  return test::slurp(std::string(JEV_SOURCE_DIR) + "/tests/data/crashes/" + name);
}

// Creates the parent folders first, so callers can write deep paths such as mods/x.jar into a
// fresh temp directory.
void writeBytes(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A JAR holding only fabric.mod.json with the given id, enough for the mods-folder reader to see a
// Fabric mod.
std::string fabricJar(const std::string& id) {
  return test::makeZip({{"fabric.mod.json", R"({"schemaVersion": 1, "id": ")" + id + R"(", "version": "1.0"})"}});
}

// A JAR holding only META-INF/mods.toml declaring one javafml mod with the given id, which the
// reader sees as a Forge mod.
std::string forgeJar(const std::string& id) {
  return test::makeZip({{"META-INF/mods.toml", "modLoader=\"javafml\"\nloaderVersion=\"[47,)\"\n[[mods]]\nmodId=\"" +
                                                   id + "\"\nversion=\"1.0\"\n"}});
}

// Each known cause against what the tool that reports it prints.
TEST(Diagnose, KnownCausesFromRealShapedOutput) {
  // Each row names the sample files it fills; an empty name leaves that source unset. Cause, title
  // and action must match exactly, while the shown line only has to appear inside one of the
  // diagnosis lines.
  const struct {
    const char* output;  // printed by the game this run
    const char* latest;  // logs/latest.log
    const char* report;  // the crash report or the JVM's error file
    const char* cause;
    const char* title;
    const char* action;
    const char* shownLine;  // a line the diagnosis shows
  } cases[] = {
      {"java-class-version.log", "", "", "javaVersion", "需要 Java 21", "javaAuto", "class file version 65.0"},
      {"", "fabric-java.log", "", "javaVersion", "需要 Java 21", "javaAuto", "requires version 21 or later"},
      {"forge-old-java.log", "", "", "javaVersion", "需要 Java 8", "javaAuto",
       "cannot be cast to class java.net.URLClassLoader"},
      {"heap-reserve.log", "", "", "outOfMemory", "内存不足", "memory", "Could not reserve enough space for 8388608KB"},
      {"", "heap-space.log", "", "outOfMemory", "内存不足", "memory", "OutOfMemoryError: Java heap space"},
      {"xmx-32bit.log", "", "", "outOfMemory", "内存不足", "memory", "Invalid maximum heap size: -Xmx6144m"},
      {"", "fabric-deps.log", "", "modDependency", "缺少前置模组或版本不符：fabric-api", "searchMod",
       "requires version 0.4.10 or later of mod 'Sodium' (sodium), but only the wrong version is present: 0.4.9!"},
      {"", "fabric-old-deps.log", "", "modDependency", "缺少前置模组或版本不符：fabric", "searchMod",
       "modmenu requires {fabric @ [>=0.28.0]}"},
      {"", "forge-deps.log", "", "modDependency", "缺少前置模组或版本不符：geckolib", "searchMod",
       "Mod ID: 'citadel', Requested by: 'alexsmobs', Expected range: '[2.4.9,)', Actual version: '2.1.4'"},
      {"", "neoforge-deps.log", "", "modDependency", "缺少前置模组或版本不符：architectury", "searchMod",
       "Requested by: 'roughlyenoughitems'"},
      {"", "fabric-game-version.log", "", "modGameVersion", "模组 sodium 不适用于这个游戏版本", "searchMod",
       "requires version 1.20.4 of 'Minecraft' (minecraft), but only the wrong version is present: 1.20.1!"},
      {"", "forge-game-version.log", "", "modGameVersion", "模组 create 不适用于这个游戏版本", "searchMod",
       "Expected range: '[1.20.1,1.20.2)', Actual version: '1.20.4'"},
      {"", "forge-duplicates.log", "", "duplicateMods", "同一模组装了多份", "", "Found duplicate mods:"},
      {"zip-exception.log", "", "", "damagedFile", "游戏文件损坏", "repair", "zip END header not found"},
      {"missing-main.log", "", "", "damagedFile", "游戏文件损坏", "repair", "Could not find or load main class"},
      {"corrupt-jar.log", "", "", "damagedFile", "游戏文件损坏", "repair", "Invalid or corrupt jarfile"},
      {"", "fabric-mixin.log", "", "modFailure", "模组 sodium 加载失败", "searchMod",
       "Mixin apply for mod sodium failed"},
      {"forge-mixin.log", "", "", "modFailure", "模组 create 加载失败", "searchMod", "FAILED during APPLY"},
      {"", "fabric-entrypoint.log", "", "modFailure", "模组 journeymap 加载失败", "searchMod",
       "provided by 'journeymap'"},
      {"", "forge-mod-failed.log", "", "modFailure", "模组 tconstruct 加载失败", "searchMod",
       "has failed to load correctly"},
      {"", "glfw-driver.log", "", "graphics", "显卡驱动或 OpenGL 出错", "driver", "does not appear to support OpenGL"},
      {"pixel-format.log", "", "", "graphics", "显卡驱动或 OpenGL 出错", "driver", "Pixel format not accelerated"},
      {"", "", "hs-err-driver.log", "graphics", "显卡驱动或 OpenGL 出错", "driver", "atio6axx.dll"},
      {"", "plain-exit.log", "crash-report.txt", "crashReport", "游戏崩溃：Ticking entity", "openLog",
       "java.lang.NullPointerException"},
  };
  // The trace names the row's files, so a failure says which sample broke.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.output) + c.latest + c.report);
    CrashEvidence e;
    // Dereferencing the name tests it for emptiness, so only listed sources are read.
    if (*c.output) e.output = crashText(c.output);
    if (*c.latest) e.latestLog = crashText(c.latest);
    if (*c.report) e.crashReport = crashText(c.report);
    std::optional<Diagnosis> d = diagnose(e);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->cause, c.cause);
    EXPECT_EQ(d->title, c.title);
    EXPECT_EQ(d->action, c.action);
    EXPECT_FALSE(d->advice.empty());
    bool shown = false;
    // A substring match over all shown lines, so the check holds wherever the key line lands among
    // them.
    for (const std::string& l : d->lines) shown = shown || contains(l, c.shownLine);
    EXPECT_TRUE(shown) << join(d->lines, "\n");
  }
}

// An exception the diagnosis does not know, with no crash report, must give no diagnosis at all;
// the crashReport row above shows that a report alone is enough.
TEST(Diagnose, NothingKnownAndNoReportIsNoDiagnosis) {
  CrashEvidence e;
  e.output =
      crashText("plain-exit.log") + "Exception in thread \"main\" java.lang.IllegalStateException: 世界加载失败\n";
  EXPECT_FALSE(diagnose(e).has_value());
}

// A mixin error that names no mod still counts as modFailure, but with an empty subject the title
// names no mod and the action offers the log instead of a mod search.
TEST(Diagnose, AModFailureWithoutItsNameOffersTheLog) {
  CrashEvidence e;
  e.latestLog =
      "org.spongepowered.asm.mixin.transformer.throwables.MixinTransformerError: An unexpected critical error\n";
  std::optional<Diagnosis> d = diagnose(e);
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->cause, "modFailure");
  EXPECT_EQ(d->title, "模组加载失败");
  EXPECT_EQ(d->action, "openLog");
  EXPECT_EQ(d->subject, "");
}

// Fifty matching lines plus one 5000-character line: at most six lines are shown and each stays
// within 310 bytes.
TEST(Diagnose, LongOutputShowsAFewShortLines) {
  CrashEvidence e;
  for (int i = 0; i < 50; ++i) e.output += "java.lang.OutOfMemoryError: Java heap space " + std::to_string(i) + "\n";
  e.output += "java.lang.OutOfMemoryError: " + std::string(5000, 'x') + "\n";
  std::optional<Diagnosis> d = diagnose(e);
  ASSERT_TRUE(d.has_value());
  EXPECT_LE(d->lines.size(), 6u);
  for (const std::string& l : d->lines) EXPECT_LE(l.size(), 310u);
}

// Two JARs of one mod, and mods for another loader, read from the mods folder.
TEST(Diagnose, ModsFolderDuplicatesAndOtherLoaders) {
  test::TempDir dir;
  writeBytes(dir / "mods/sodium-fabric-0.5.3.jar", fabricJar("sodium"));
  writeBytes(dir / "mods/sodium-fabric-0.5.8.jar", fabricJar("sodium"));
  writeBytes(dir / "mods/create-1.20.1-0.5.1.jar", forgeJar("create"));
  writeBytes(dir / "mods/notes.txt", "not a mod");
  writeBytes(dir / "mods/broken.jar", "not a zip");

  // Every .jar is listed in file-name order and the text file is skipped; a JAR that is not a
  // valid zip is still listed, with empty kinds.
  std::vector<ModJar> mods = readModsFolder(dir / "mods");
  ASSERT_EQ(mods.size(), 4u);
  EXPECT_EQ(mods[0].file, "broken.jar");
  EXPECT_TRUE(mods[0].kinds.empty());
  EXPECT_EQ(mods[1].file, "create-1.20.1-0.5.1.jar");
  EXPECT_EQ(mods[1].kinds, std::vector<std::string>{"forge"});
  EXPECT_EQ(mods[1].ids, std::vector<std::string>{"create"});
  EXPECT_EQ(mods[2].ids, std::vector<std::string>{"sodium"});
  EXPECT_GT(mods[2].size, 0);

  CrashEvidence e;
  e.loader = "Fabric";
  e.mods = mods;
  e.latestLog = crashText("fabric-mixin.log");
  std::optional<Diagnosis> d = diagnose(e);
  ASSERT_TRUE(d.has_value());
  // With a duplicated mod present, duplicateMods is chosen over the mixin failure in the log, and
  // its single line gives the mod id followed by both file names.
  EXPECT_EQ(d->cause, "duplicateMods");
  EXPECT_EQ(d->lines, std::vector<std::string>{"sodium: sodium-fabric-0.5.3.jar, sodium-fabric-0.5.8.jar"});

  // Removing one sodium JAR ends the duplicate and clearing the log leaves the Forge JAR under a
  // Fabric game as the only finding.
  e.mods.erase(e.mods.begin() + 2);
  e.latestLog.clear();
  d = diagnose(e);
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->cause, "otherLoaderMods");
  EXPECT_EQ(d->lines, std::vector<std::string>{"create-1.20.1-0.5.1.jar（Forge 模组，当前为 Fabric）"});

  // Quilt loads Fabric's mods, NeoForge the older Forge ones; a version
  // without a loader judges none.
  EXPECT_TRUE(loaderTakes("Quilt", {"fabric"}));
  EXPECT_TRUE(loaderTakes("NeoForge", {"forge"}));
  EXPECT_FALSE(loaderTakes("Forge", {"neoforge"}));
  // Vanilla has no loader, so no JAR counts as another loader's and nothing is diagnosed.
  e.loader = "Vanilla";
  EXPECT_FALSE(diagnose(e).has_value());
}

// Only what this run wrote counts: an older latest.log or crash report is
// another run's.
TEST(Diagnose, GathersWhatThisRunWrote) {
  // Both files are dated an hour back while since is a minute back, so the first gather skips them
  // and keeps only the printed output it was handed.
  test::TempDir dir;
  writeBytes(dir / "logs/latest.log", crashText("glfw-driver.log"));
  writeBytes(dir / "crash-reports/crash-2024-05-01_10.00.00-client.txt", "Description: Old crash\n\nold\n");
  auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  std::filesystem::last_write_time(dir / "logs/latest.log", old);
  std::filesystem::last_write_time(dir / "crash-reports/crash-2024-05-01_10.00.00-client.txt", old);
  auto since = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1);

  CrashEvidence e = gatherEvidence(dir.path(), "printed\n", "Vanilla", since);
  EXPECT_EQ(e.output, "printed\n");
  EXPECT_EQ(e.latestLog, "");
  EXPECT_EQ(e.crashReport, "");

  // The new report and the freshly touched latest.log are newer than since and are read; the old
  // report is still in the folder, yet the new one's text is returned.
  writeBytes(dir / "crash-reports/crash-2024-05-02_21.40.11-client.txt", crashText("crash-report.txt"));
  std::filesystem::last_write_time(dir / "logs/latest.log", std::filesystem::file_time_type::clock::now());
  e = gatherEvidence(dir.path(), "", "Vanilla", since);
  EXPECT_TRUE(contains(e.latestLog, "GLFW error 65542"));
  EXPECT_TRUE(contains(e.crashReport, "Description: Ticking entity"));
}

// The limit of 30 cuts into the 1000-character line, so the partial line is dropped and the text
// starts at the next full line. A missing file gives an empty string.
TEST(ReadTail, StartsAtALineWhenCut) {
  test::TempDir dir;
  writeBytes(dir / "big.log", std::string(1000, 'a') + "\nsecond line\nthird line\n");
  EXPECT_EQ(readTail(dir / "big.log", 30), "second line\nthird line\n");
  EXPECT_EQ(readTail(dir / "missing.log", 30), "");
}

}  // namespace
}  // namespace jev
