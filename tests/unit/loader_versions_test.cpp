// Loader version comparisons, addresses and the loader JVM arguments on the
// game's command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "core/fabric.h"
#include "core/forge.h"
#include "core/jvm_args.h"
#include "core/launch.h"

namespace jev {
namespace {

TEST(LoaderVersions, NumericAndFabricAPIComparisons) {
  struct Case {
    const char* a;
    const char* b;
    int numeric;  // compareNumericVersion
    int version;  // compareVersion
  };
  const Case cases[] = {
      {"1.0", "1.0.0", 0, 0},
      {"1.0-rc1", "1.0", 0, 0},
      {"2", "10", -1, -1},
      {"1.10", "1.9", 1, 1},
      {"07", "7", 0, 0},
      {"20.4.80-beta", "20.4.80", 0, 0},
      {"20.4.80", "20.4.237", -1, -1},
      {"beta.0", "0.0", 0, 0},
      {" 3.+2", "3.2", 0, -1},   // a sign is read; "+" also starts a tail
      {"99999999999999999999.1", "0.1", 0, 0},  // too large for 64 bits: 0
      {"0.92.2+1.20.1", "0.92.10+1.20.1", -1, -1},
      {"0.92.2+1.20.1", "0.92.2+1.20.4", -1, -1},  // the tails decide
      {"0.92.2", "0.92.2+1.20.4", -1, 0},         // one side has no tail
      {"0.92.2+1.20+x", "0.92.2+1.20", 0, 0},      // further "+" stay in the tail
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compareNumericVersion(c.a, c.b), c.numeric) << c.a << " vs " << c.b;
    EXPECT_EQ(compareNumericVersion(c.b, c.a), -c.numeric) << c.b << " vs " << c.a;
    EXPECT_EQ(compareVersion(c.a, c.b), c.version) << c.a << " vs " << c.b;
  }
}

TEST(LoaderVersions, Addresses) {
  EXPECT_EQ(FabricProfileURL("1.20.1", "0.15.11"),
            "https://meta.fabricmc.net/v2/versions/loader/1.20.1/0.15.11/profile/json");
  EXPECT_EQ(FabricAPIURL("0.92.2+1.20.1"),
            "https://maven.fabricmc.net/net/fabricmc/fabric-api/fabric-api/0.92.2+1.20.1/fabric-api-0.92.2+1.20.1.jar");
  EXPECT_EQ(ForgeInstallerURL("1.20.1", "47.2.0"),
            "https://maven.minecraftforge.net/net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar");
  EXPECT_EQ(NeoForgeInstallerURL("21.1.77"),
            "https://maven.neoforged.net/releases/net/neoforged/neoforge/21.1.77/neoforge-21.1.77-installer.jar");
}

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
  EXPECT_EQ(versionJVMArgs(opt), want);

  std::vector<std::string> args = launchArguments(opt);
  auto library = std::find(args.begin(), args.end(), "-Djava.library.path=/mc/natives");
  ASSERT_NE(library, args.end());
  EXPECT_EQ(std::vector<std::string>(library + 1, library + 1 + want.size()), want);
  EXPECT_EQ(std::count(args.begin(), args.end(), "-cp"), 1);
}

TEST(LoaderJVMArgs, VersionsExtendingNothingKeepTheirCommandLine) {
  LaunchOptions vanilla = optionsWith({R"("-Dminecraft.launcher.brand=${launcher_name}")", R"("-cp")",
                                       R"("${classpath}")"},
                                      "");
  EXPECT_TRUE(versionJVMArgs(vanilla).empty());
  vanilla.VersionDetail = nullptr;
  EXPECT_TRUE(versionJVMArgs(vanilla).empty());
}

}  // namespace
}  // namespace jev
