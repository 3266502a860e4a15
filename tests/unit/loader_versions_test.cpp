// Loader version comparisons, addresses and the loader JVM arguments on the
// game's command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "core/fabric.h"
#include "core/forge.h"
#include "core/jvm_args.h"
#include "core/launch.h"
#include "core/loader_kind.h"
#include "support/test_host.h"

namespace jev {
namespace {

TEST(LoaderVersions, NumericAndFabricAPIComparisons) {
  struct Case {
    const char* a;
    const char* b;
    int numeric;  // compareNumericVersion
    int version;  // compareVersion
  };
  // The numeric column is checked in both directions, so it must be antisymmetric.
  // compareNumericVersion compares dot-separated numbers, with missing parts counting as 0 and
  // text after a number ignored, so 1.0-rc1 equals 1.0 and 07 equals 7. A part that is not a
  // number, or one that exceeds 64 bits, counts as 0. compareVersion additionally compares what
  // follows the first '+' when both sides have one.
  const Case cases[] = {
      {"1.0", "1.0.0", 0, 0},
      {"1.0-rc1", "1.0", 0, 0},
      {"2", "10", -1, -1},
      {"1.10", "1.9", 1, 1},
      {"07", "7", 0, 0},
      {"20.4.80-beta", "20.4.80", 0, 0},
      {"20.4.80", "20.4.237", -1, -1},
      {"beta.0", "0.0", 0, 0},
      {" 3.+2", "3.2", 0, -1},                  // a sign is read; "+" also starts a tail
      {"99999999999999999999.1", "0.1", 0, 0},  // too large for 64 bits: 0
      {"0.92.2+1.20.1", "0.92.10+1.20.1", -1, -1},
      {"0.92.2+1.20.1", "0.92.2+1.20.4", -1, -1},  // the tails decide
      {"0.92.2", "0.92.2+1.20.4", -1, 0},          // one side has no tail
      {"0.92.2+1.20+x", "0.92.2+1.20", 0, 0},      // further "+" stay in the tail
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compareNumericVersion(c.a, c.b), c.numeric) << c.a << " vs " << c.b;
    EXPECT_EQ(compareNumericVersion(c.b, c.a), -c.numeric) << c.b << " vs " << c.a;
    // compareVersion is checked in one direction only, because its rows with a one-sided tail give
    // 0 either way.
    EXPECT_EQ(compareVersion(c.a, c.b), c.version) << c.a << " vs " << c.b;
  }
}

TEST(LoaderVersions, Addresses) {
  // Each address is built from the version parts alone. With the third argument true,
  // ForgeInstallerURL repeats the game version after the loader version in both the folder and the
  // file name. FabricAPIURL keeps '+' unencoded.
  EXPECT_EQ(MetaProfileURL(kFabricMeta, "1.20.1", "0.15.11"),
            "https://meta.fabricmc.net/v2/versions/loader/1.20.1/0.15.11/profile/json");
  EXPECT_EQ(MetaProfileURL(kQuiltMeta, "1.20.1", "0.26.4"),
            "https://meta.quiltmc.org/v3/versions/loader/1.20.1/0.26.4/profile/json");
  EXPECT_EQ(ForgeInstallerURL("1.7.10", "10.13.4.1614", true),
            "https://maven.minecraftforge.net/net/minecraftforge/forge/1.7.10-10.13.4.1614-1.7.10/"
            "forge-1.7.10-10.13.4.1614-1.7.10-installer.jar");
  EXPECT_EQ(FabricAPIURL("0.92.2+1.20.1"),
            "https://maven.fabricmc.net/net/fabricmc/fabric-api/fabric-api/0.92.2+1.20.1/fabric-api-0.92.2+1.20.1.jar");
  EXPECT_EQ(
      ForgeInstallerURL("1.20.1", "47.2.0"),
      "https://maven.minecraftforge.net/net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar");
  EXPECT_EQ(NeoForgeInstallerURL("21.1.77"),
            "https://maven.neoforged.net/releases/net/neoforged/neoforge/21.1.77/neoforge-21.1.77-installer.jar");
}

// Installer-made and meta-service documents of every era, as the loaders
// write them, and what the listing makes of each.
// The player's installer limit: nothing set is the usual 20 minutes, and no
// value, however large, overflows the deadline it becomes.
TEST(LoaderVersions, InstallerTimeLimit) {
  using std::chrono::seconds;
  // Negative values also get the default, positive values are seconds, and 2^62 is capped at 24
  // hours.
  const std::pair<int64_t, seconds> cases[] = {{0, std::chrono::minutes(20)},
                                               {-7, std::chrono::minutes(20)},
                                               {3, seconds(3)},
                                               {3600, seconds(3600)},
                                               {int64_t(1) << 62, std::chrono::hours(24)}};
  for (const auto& [given, limit] : cases) {
    EXPECT_EQ(installerTimeLimit(given), limit) << given;
    // Adding the limit to steady_clock::now() must land later than now, which would not hold if
    // the addition wrapped around.
    EXPECT_GT(std::chrono::steady_clock::now() + installerTimeLimit(given), std::chrono::steady_clock::now()) << given;
  }
}

TEST(LoaderKinds, ReadFromTheDocumentsContent) {
  struct Case {
    const char* file;
    LoaderKind want;
    std::vector<std::string> made;  // installerMadeFiles
  };
  // classifyVersion reads the kind, loader version and game version from the document's content
  // rather than from the file name. installerMadeFiles lists only the client jar that the
  // installer writes under libraries, and only for the newer installer-based documents. The
  // legacy, meta-service and older Forge documents list none.
  const Case cases[] = {
      {"forge-1.20.1-47.2.0.json",
       {"Forge", "47.2.0", "1.20.1"},
       {"net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-client.jar"}},
      {"forge-1.12.2-14.23.5.2860.json", {"Forge", "14.23.5.2860", "1.12.2"}, {}},
      {"forge-1.12.2-14.23.5.2847-legacy.json", {"Forge", "14.23.5.2847", "1.12.2"}, {}},
      {"neoforge-21.1.186.json",
       {"NeoForge", "21.1.186", "1.21.1"},
       {"net/neoforged/neoforge/21.1.186/neoforge-21.1.186-client.jar"}},
      {"fabric-loader-0.16.10-1.21.1.json", {"Fabric", "0.16.10", "1.21.1"}, {}},
      {"quilt-loader-0.26.4-1.20.1.json", {"Quilt", "0.26.4", "1.20.1"}, {}},
  };
  for (const Case& c : cases) {
    Result<VersionDetail> d = FetchVersionDetailFromFile(test::testData(std::string("loaders/") + c.file));
    ASSERT_TRUE(d.ok()) << c.file << ": " << d.error().message();
    EXPECT_EQ(classifyVersion(*d), c.want) << c.file;
    EXPECT_EQ(installerMadeFiles(*d), c.made) << c.file;
  }

  // Shapes no file above has: the 1.7.10 era's "-<game>" suffix and the
  // tweaker alone, the first NeoForge builds under Forge's name, the game's
  // own document, and a hostile version that would leave the directory.
  auto doc = [](const std::string& json) {
    Result<VersionDetail> d = decodeVersionDetail(json);
    EXPECT_TRUE(d.ok()) << json;
    return d.ok() ? *d : VersionDetail{};
  };
  // The tweaker alone is enough to tell the kind but leaves both versions empty. A library under
  // net.neoforged whose artifact is named forge counts as NeoForge, and the game's own document is
  // Vanilla.
  const std::pair<std::string, LoaderKind> shapes[] = {
      {R"({"libraries":[{"name":"net.minecraftforge:forge:1.7.10-10.13.4.1614-1.7.10","url":"http://files.minecraftforge.net/maven/"}],
           "minecraftArguments":"--tweakClass cpw.mods.fml.common.launcher.FMLTweaker"})",
       {"Forge", "10.13.4.1614", "1.7.10"}},
      {R"({"minecraftArguments":"--username x --tweakClass cpw.mods.fml.common.launcher.FMLTweaker"})",
       {"Forge", "", ""}},
      {R"({"libraries":[{"name":"net.neoforged:forge:1.20.1-47.1.106:universal"}]})",
       {"NeoForge", "47.1.106", "1.20.1"}},
      {R"({"id":"1.20.1","mainClass":"net.minecraft.client.main.Main","libraries":[{"name":"org.ow2.asm:asm:9.3"}]})",
       {"Vanilla", "", ""}},
  };
  for (const auto& [json, want] : shapes) EXPECT_EQ(classifyVersion(doc(json)), want) << json;
  // A forge version that would climb out of the libraries directory yields no installer-made file.
  EXPECT_EQ(installerMadeFiles(
                doc(R"({"arguments":{"game":["--fml.forgeVersion","/../../../../../x","--fml.mcVersion","1"]}})")),
            std::vector<std::string>{});
}

// Builds options around a loader-style detail with the given JVM entries. inheritsFrom decides
// whether versionJVMArgs uses those entries at all.
LaunchOptions optionsWith(const std::vector<std::string>& jvm, const std::string& inheritsFrom) {
  auto d = std::make_shared<VersionDetail>();
  d->MainClass = "cpw.mods.bootstraplauncher.BootstrapLauncher";
  d->InheritsFrom = inheritsFrom;
  d->Arguments.JVM = jvm;
  LaunchOptions opt;
  opt.VersionDetail = d;
  opt.LibrariesDir = "/mc/libraries";
  opt.NativesDir = "/mc/natives";
  opt.VersionName = "1.20.1";
  opt.Classpath = {"/mc/a.jar", "/mc/b.jar"};
  return opt;
}

TEST(LoaderJVMArgs, FilledAfterTheFixedFlagsWithoutWhatTheyAlreadySet) {
  // Each entry is stored as raw JSON: a quoted string or an object with rules and a value.
  const std::vector<std::string> jvm = {
      R"({"rules":[{"action":"allow","os":{"name":"osx"}}],"value":["-XstartOnFirstThread"]})",
      R"("-Djava.library.path=${natives_directory}")",
      R"("-Dminecraft.launcher.brand=${launcher_name}")",
      R"("-Dminecraft.launcher.version=${launcher_version}")",
      R"("-cp")",
      R"("${classpath}")",
      R"("-DlibraryDirectory=${library_directory}")",
      R"("-DignoreList=client-extra,${version_name}.jar")",
      R"("-p")",
      R"("${library_directory}/a.jar${classpath_separator}${library_directory}/b.jar")",
      R"("--add-modules")",
      R"("ALL-MODULE-PATH")",
      R"("-Dweird=${unknown}${classpath}")",
  };
  LaunchOptions opt = optionsWith(jvm, "1.20.1");
  const std::vector<std::string> want = {"-Dminecraft.launcher.brand=JEV Launcher",
                                         "-Dminecraft.launcher.version=" JEV_VERSION,
                                         "-DlibraryDirectory=/mc/libraries",
                                         "-DignoreList=client-extra,1.20.1.jar",
                                         "-p",
                                         "/mc/libraries/a.jar:/mc/libraries/b.jar",
                                         "--add-modules",
                                         "ALL-MODULE-PATH",
                                         "-Dweird=${unknown}/mc/a.jar:/mc/b.jar"};
  // versionJVMArgs drops entries whose rules do not hold here, drops the library path and the -cp
  // pair that the launcher already emits, and fills placeholders with ${classpath_separator} as
  // ':'. Unknown names such as ${unknown} stay, and ${classpath} inside a longer value is still
  // filled.
  EXPECT_EQ(versionJVMArgs(opt), want);

  std::vector<std::string> args = launchArguments(opt);
  auto library = std::find(args.begin(), args.end(), "-Djava.library.path=/mc/natives");
  ASSERT_NE(library, args.end());
  // In the full command line, the loader's arguments follow java.library.path directly and in the
  // same order, and -cp still appears exactly once.
  EXPECT_EQ(std::vector<std::string>(library + 1, library + 1 + want.size()), want);
  EXPECT_EQ(std::count(args.begin(), args.end(), "-cp"), 1);
}

TEST(LoaderJVMArgs, VersionsExtendingNothingKeepTheirCommandLine) {
  LaunchOptions vanilla =
      optionsWith({R"("-Dminecraft.launcher.brand=${launcher_name}")", R"("-cp")", R"("${classpath}")"}, "");
  // With no InheritsFrom the document's JVM entries are ignored, and a null detail yields nothing
  // instead of being dereferenced.
  EXPECT_TRUE(versionJVMArgs(vanilla).empty());
  vanilla.VersionDetail = nullptr;
  EXPECT_TRUE(versionJVMArgs(vanilla).empty());
}

}  // namespace
}  // namespace jev
