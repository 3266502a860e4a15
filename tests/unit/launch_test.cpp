/*
 * Checks the launch path from a version document to a running process: building game arguments,
 * filling ${...} placeholders from LaunchOptions, assembling the java command line, mapping
 * library coordinates to paths and download tasks, deciding library rules for this system, and
 * spawning the detached child. detailFromData reads the stored documents under mojang/versions,
 * and sampleOptions supplies one fixed set of options that tests adjust before calling
 * fillPlaceholders or launchArguments. The expectations for os rules and natives assume a Linux
 * host, and the spawn tests run a real shell and inspect /proc.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "core/launch.h"
#include "core/libraries.h"
#include "platform/process.h"
#include "platform/system.h"
#include "support/test_host.h"

namespace jev {
namespace {

using test::slurp;
using test::TempDir;

// Decodes the stored document for id. On a decode failure the EXPECT marks the test failed, but
// the test goes on with a default VersionDetail, so later checks fail on empty data instead of
// dereferencing a failed Result.
VersionDetail detailFromData(const std::string& id) {
  Result<VersionDetail> d = decodeVersionDetail(slurp(test::testData("mojang/versions/" + id + ".json")));
  EXPECT_TRUE(d.ok());
  return d.ok() ? *d : VersionDetail();
}

// When MinecraftArguments is set, it is used instead of Arguments.Game. It is split at any run of
// spaces or tabs, and leading and trailing blanks produce no empty words. The quoted modern entry
// must not leak into the result.
TEST(BuildGameArgs, LegacyWordsSplitAtRunsOfWhiteSpace) {
  VersionDetail d;
  d.MinecraftArguments = "  --username ${auth_player_name}\t\t--version  ${version_name} ";
  d.Arguments.Game = {"\"--ignored\""};
  EXPECT_EQ(buildGameArgs(d),
            (std::vector<std::string>{"--username", "${auth_player_name}", "--version", "${version_name}"}));
}

// Only unconditional string entries survive, so rule-guarded options such as demo mode, window
// size and quick play are absent. 22 is the plain-entry count of the stored 1.20.1 document.
TEST(BuildGameArgs, ModernKeepsTextsAndDropsConditionalEntries) {
  std::vector<std::string> args = buildGameArgs(detailFromData("1.20.1"));
  ASSERT_EQ(args.size(), 22u);
  EXPECT_EQ(args.front(), "--username");
  EXPECT_EQ(args.back(), "${version_type}");
  for (const std::string& a : args) {
    EXPECT_NE(a, "--demo");
    EXPECT_NE(a, "--width");
    EXPECT_NE(a, "--quickPlayPath");
  }
  // A detail with neither legacy nor modern arguments yields an empty list rather than failing.
  EXPECT_TRUE(buildGameArgs(VersionDetail()).empty());
}

TEST(BuildGameArgs, RealVersionsKeepOnlyTheirPlainArguments) {
  // Expected plain-argument counts for each stored document. Every list must begin with
  // --username, and no quick-play option may appear because those entries only come under rules.
  const std::pair<const char*, size_t> cases[] = {{"1.12.2", 18}, {"1.20.1", 22}, {"1.21.1", 22}, {"26.2", 20}};
  for (const auto& [id, count] : cases) {
    std::vector<std::string> args = buildGameArgs(detailFromData(id));
    EXPECT_EQ(args.size(), count) << id;
    ASSERT_FALSE(args.empty()) << id;
    EXPECT_EQ(args.front(), "--username") << id;
    for (const std::string& a : args) EXPECT_EQ(a.find("quickPlay"), std::string::npos) << id;
  }
}

// Every field gets a distinct value, so a test can tell which field filled which placeholder. Each
// call makes its own VersionDetail, so changing one test's detail cannot affect another's.
LaunchOptions sampleOptions() {
  auto d = std::make_shared<VersionDetail>();
  d->Type = "release";
  d->MainClass = "net.minecraft.client.main.Main";
  LaunchOptions o;
  o.JavaPath = "/usr/bin/java";
  o.GameDir = "/mc";
  o.NativesDir = "/mc/natives";
  o.VersionName = "1.20.1";
  o.PlayerName = "Steve";
  o.UUID = std::string(32, '0');
  o.AccessToken = "0";
  o.UserType = "legacy";
  o.VersionDetail = d;
  o.Classpath = {"/mc/versions/1.20.1/1.20.1.jar", "/mc/libraries/a.jar"};
  o.AssetsDir = "/mc/assets";
  o.AssetIndex = "5";
  return o;
}

TEST(FillPlaceholders, OnePassLeftToRight) {
  LaunchOptions o = sampleOptions();
  o.PlayerName = "${version_name}";  // an inserted value is never scanned again
  struct Case {
    std::string in, out;
  };
  // Unknown names such as ${quickPlayPath} are left as written, and ${clientid} and ${auth_xuid}
  // become 0. A '$' before a placeholder stays, giving $1.20.1, and an unterminated '${' at the
  // end is copied through. ${classpath} joins Classpath with ':', ${user_properties} is {}, and
  // with the legacy user type ${auth_session} is the bare token.
  const Case cases[] = {
      {"${auth_player_name}", "${version_name}"},
      {"--gameDir=${game_directory}", "--gameDir=/mc"},
      {"${version_name}${version_type}", "1.20.1release"},
      {"${quickPlayPath}", "${quickPlayPath}"},
      {"${clientid} ${auth_xuid}", "0 0"},
      {"${auth_session}", "0"},
      {"${game_assets}", "/mc/assets"},
      {"$${version_name}", "$1.20.1"},
      {"x${version_name}y${", "x1.20.1y${"},
      {"${assets_root}/${assets_index_name}", "/mc/assets/5"},
      {"${auth_uuid}:${auth_access_token}:${user_type}", std::string(32, '0') + ":0:legacy"},
      {"${user_properties}", "{}"},
      {"${natives_directory}", "/mc/natives"},
      {"${launcher_name} ${launcher_version}", "JEV Launcher 0.5.0"},
      {"${classpath}", "/mc/versions/1.20.1/1.20.1.jar:/mc/libraries/a.jar"},
  };
  for (const Case& c : cases) EXPECT_EQ(fillPlaceholders(c.in, o), c.out) << c.in;

  // With user type msa, ${auth_session} becomes token:<AccessToken>:<UUID>, and a non-empty
  // GameAssetsDir takes precedence over AssetsDir for ${game_assets}.
  o.UserType = "msa";
  o.AccessToken = "tok";
  o.GameAssetsDir = "/mc/assets/virtual/legacy";
  EXPECT_EQ(fillPlaceholders("${auth_session}", o), "token:tok:" + std::string(32, '0'));
  EXPECT_EQ(fillPlaceholders("${game_assets}", o), "/mc/assets/virtual/legacy");
}

// Whatever era a version comes from, the game gets no placeholder text.
TEST(FillPlaceholders, NoRealVersionKeepsAPlaceholder) {
  // Covers every stored document, whatever its era. Any placeholder name a document uses must
  // therefore be known to fillPlaceholders, or this test reports the argument that still holds
  // '${'.
  for (const auto& e : std::filesystem::directory_iterator(test::testData("mojang/versions"))) {
    std::string id = e.path().stem().string();
    LaunchOptions o = sampleOptions();
    o.VersionDetail = std::make_shared<VersionDetail>(detailFromData(id));
    o.GameArgs = buildGameArgs(*o.VersionDetail);
    ASSERT_FALSE(o.GameArgs.empty()) << id;
    for (const std::string& a : launchArguments(o)) EXPECT_EQ(a.find("${"), std::string::npos) << id << ": " << a;
  }
}

TEST(LaunchArguments, FixedOrderAndUnfilledExtraArguments) {
  LaunchOptions o = sampleOptions();
  o.MaxMemoryMB = 4096;
  o.MinMemoryMB = 0;
  o.ExtraJVMArgs = {"-Dx=${natives_directory}", "-XX:+UseG1GC"};
  o.LoggingArgument = "-Dlog4j.configurationFile=/mc/assets/log_configs/client-1.12.xml";
  o.GameArgs = {"--username", "${auth_player_name}"};
  // The fixed order is: memory, the six UTF-8 encoding properties, java.library.path, ExtraJVMArgs
  // exactly as given with their placeholders unfilled, the logging argument, -cp with the joined
  // classpath, the main class, then GameArgs with placeholders filled. A MinMemoryMB of 0 emits no
  // -Xms.
  EXPECT_EQ(launchArguments(o), (std::vector<std::string>{
                                    "-Xmx4096m",
                                    "-Dfile.encoding=UTF-8",
                                    "-Dsun.jnu.encoding=UTF-8",
                                    "-Dsun.stdout.encoding=UTF-8",
                                    "-Dsun.stderr.encoding=UTF-8",
                                    "-Dstdout.encoding=UTF-8",
                                    "-Dstderr.encoding=UTF-8",
                                    "-Djava.library.path=/mc/natives",
                                    "-Dx=${natives_directory}",
                                    "-XX:+UseG1GC",
                                    "-Dlog4j.configurationFile=/mc/assets/log_configs/client-1.12.xml",
                                    "-cp",
                                    "/mc/versions/1.20.1/1.20.1.jar:/mc/libraries/a.jar",
                                    "net.minecraft.client.main.Main",
                                    "--username",
                                    "Steve",
                                }));
  // A positive minimum inserts -Xms right after -Xmx, which shifts every later argument by one
  // position.
  o.MinMemoryMB = 512;
  EXPECT_EQ(launchArguments(o)[1], "-Xms512m");
}

TEST(MavenNameToPath, Coordinates) {
  struct Case {
    const char* name;
    const char* path;
  };
  // group:artifact:version maps to the group with dots as slashes, then
  // artifact/version/artifact-version.jar. A fourth part becomes a -classifier suffix, an empty
  // fourth part is ignored, and parts after the fourth are dropped. '+' is kept literally, and
  // fewer than three parts or an empty name give an empty path.
  const Case cases[] = {
      {"net.fabricmc:fabric-loader:0.14.21", "net/fabricmc/fabric-loader/0.14.21/fabric-loader-0.14.21.jar"},
      {"com.example:lib:1.0:natives-windows", "com/example/lib/1.0/lib-1.0-natives-windows.jar"},
      {"com.example:lib:1.0:", "com/example/lib/1.0/lib-1.0.jar"},
      {"com.example:lib:1.0:cls:extra", "com/example/lib/1.0/lib-1.0-cls.jar"},
      {"net.fabricmc:intermediary:0.14.21+build.5",
       "net/fabricmc/intermediary/0.14.21+build.5/intermediary-0.14.21+build.5.jar"},
      {"com.example:lib", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(mavenNameToPath(c.name), c.path) << c.name;
}

TEST(PlanLibraries, UrlsAlternativesAndClasspath) {
  // The five libraries are: a repository URL with a trailing slash, one without, a direct file
  // URL, a name too short to map, and a duplicate of the first.
  std::vector<Library> libs(5);
  libs[0].Name = "org.ow2.asm:asm:9.5";
  libs[0].URL = "https://maven.fabricmc.net/";
  libs[1].Name = "net.fabricmc:intermediary:1.0+build.5";
  libs[1].URL = "https://maven.fabricmc.net";
  libs[2].Name = "x:direct:1";
  libs[2].URL = "https://example.org/files/Direct.JAR";
  libs[3].Name = "too:short";
  libs[4].Name = "org.ow2.asm:asm:9.5";

  LibraryPlan plan = planLibraries(libs, "/mc/client.jar", "/mc/libraries");
  // The too-short name gets neither a task nor a classpath entry, leaving 4 tasks. The duplicate
  // still gets its own task and a second classpath entry, and the client jar always comes first.
  ASSERT_EQ(plan.tasks.size(), 4u);
  EXPECT_EQ(plan.classpath,
            (std::vector<std::string>{
                "/mc/client.jar", "/mc/libraries/org/ow2/asm/asm/9.5/asm-9.5.jar",
                "/mc/libraries/net/fabricmc/intermediary/1.0+build.5/intermediary-1.0+build.5.jar",
                "/mc/libraries/x/direct/1/direct-1.jar", "/mc/libraries/org/ow2/asm/asm/9.5/asm-9.5.jar"}));
  const std::string asm95 = "org/ow2/asm/asm/9.5/asm-9.5.jar";
  EXPECT_EQ(plan.tasks[0].URL, "https://maven.fabricmc.net/" + asm95);
  // A library known only by coordinates carries fallbacks in this order: its own repository, then
  // repo1.maven.org twice, then libraries.minecraft.net. No SHA1 is known for it.
  EXPECT_EQ(plan.tasks[0].AltURLs,
            (std::vector<std::string>{"https://maven.fabricmc.net/" + asm95, "https://repo1.maven.org/maven2/" + asm95,
                                      "https://repo1.maven.org/maven2/" + asm95,
                                      "https://libraries.minecraft.net/" + asm95}));
  EXPECT_EQ(plan.tasks[0].SHA1, "");
  EXPECT_EQ(plan.tasks[1].URL,
            "https://maven.fabricmc.net/net/fabricmc/intermediary/1.0+build.5/intermediary-1.0+build.5.jar");
  // For a version containing '+', the first fallback is the same path with '+' percent-encoded as
  // %2B.
  EXPECT_EQ(plan.tasks[1].AltURLs[0],
            "https://maven.fabricmc.net/net/fabricmc/intermediary/1.0%2Bbuild.5/intermediary-1.0%2Bbuild.5.jar");
  // A URL that already names a file is used as written, case included, while the file is still
  // stored under the coordinate path. It still gets three fallbacks.
  EXPECT_EQ(plan.tasks[2].URL, "https://example.org/files/Direct.JAR");
  EXPECT_EQ(plan.tasks[2].AltURLs.size(), 3u);
  // Both tasks for the duplicate coordinate write to one destination.
  EXPECT_EQ(plan.tasks[3].Dest, plan.tasks[0].Dest);
}

TEST(PlanLibraries, EmptyListIsTheClientJarAlone) {
  // With no libraries, the plan is only the client jar and nothing to download.
  LibraryPlan plan = planLibraries({}, "/mc/client.jar", "/mc/libraries");
  EXPECT_EQ(plan.classpath, std::vector<std::string>{"/mc/client.jar"});
  EXPECT_TRUE(plan.tasks.empty());
}

TEST(PlanLibraries, LegacyNativesAreFetchedButNotOnTheClasspath) {
  // 1.12.2 ships its natives only as classifiers; some entries have no main JAR.
  VersionDetail d = detailFromData("1.12.2");
  // Native classifier files for this system are downloaded with their 40-character SHA1 but kept
  // off the classpath. A library that ships only natives, such as jinput-platform, adds no
  // classpath entry, while lwjgl-platform's own JAR still does.
  LibraryPlan plan = planLibraries(d.Libraries, "/mc/client.jar", "/mc/libraries");
  int natives = 0;
  for (const BatchTask& t : plan.tasks) {
    if (t.Dest.find("natives-") == std::string::npos) continue;
    ++natives;
    EXPECT_NE(t.Dest.find("natives-linux"), std::string::npos) << t.Dest;
    EXPECT_EQ(t.SHA1.size(), 40u) << t.Dest;
  }
  EXPECT_EQ(natives, 3);  // lwjgl-platform 2.9.4 (2.9.2 is for macOS), jinput-platform, text2speech
  for (const std::string& entry : plan.classpath) {
    EXPECT_EQ(entry.find("natives-"), std::string::npos) << entry;
    EXPECT_EQ(entry.find("jinput-platform"), std::string::npos) << entry;
  }
  EXPECT_NE(std::find(plan.classpath.begin(), plan.classpath.end(),
                      "/mc/libraries/org/lwjgl/lwjgl/lwjgl-platform/2.9.4-nightly-20150209/"
                      "lwjgl-platform-2.9.4-nightly-20150209.jar"),
            plan.classpath.end());
}

// Every library of a vanilla version has a published file; an entry that
// only carries natives (for this system or others) has no main JAR to guess.
TEST(PlanLibraries, VanillaVersionsFetchNothingByCoordinate) {
  // Every task planned from these vanilla documents must come from a published download with a
  // full SHA1 and no fallback URLs.
  for (const char* id : {"rd-132211", "1.6.4", "1.7.10", "1.8.9", "1.12.2", "1.16.5", "1.20.1", "1.21.1", "26.2"}) {
    VersionDetail d = detailFromData(id);
    LibraryPlan plan = planLibraries(d.Libraries, "/mc/client.jar", "/mc/libraries");
    for (const BatchTask& t : plan.tasks) {
      EXPECT_EQ(t.SHA1.size(), 40u) << id << " " << t.Name << " " << t.URL;
      EXPECT_TRUE(t.AltURLs.empty()) << id << " " << t.Name;
    }
  }
}

TEST(LibraryAllowed, RulesDecideForThisSystem) {
  struct Case {
    std::vector<std::string> rules;
    bool allowed;
  };
  // These cases pin down the rules logic. No rules means allowed, and the last matching rule
  // decides, so an allow with no match refuses. os matches on name, on arch against
  // platform::kRulesArch, and on version as a regular expression, where an invalid pattern does
  // not match. A rule with features does not match here, so an allow with features refuses and a
  // disallow with features changes nothing.
  const Case cases[] = {
      {{}, true},
      {{R"({"action":"allow"})"}, true},
      {{R"({"action":"allow","os":{"name":"osx"}})"}, false},
      {{R"({"action":"allow","os":{"name":"linux"}})"}, true},
      {{R"({"action":"allow"})", R"({"action":"disallow","os":{"name":"osx"}})"}, true},
      {{R"({"action":"allow"})", R"({"action":"disallow","os":{"name":"linux"}})"}, false},
      {{R"({"action":"allow","os":{"name":"linux","arch":"some-other-arch"}})"}, false},
      {{R"({"action":"allow","os":{"name":"linux","arch":"x86_64"}})"}, platform::kRulesArch == std::string("x86_64")},
      {{R"({"action":"allow","os":{"name":"linux","version":"^no such kernel$"}})"}, false},
      {{R"({"action":"allow","os":{"name":"linux","version":"."}})"}, true},
      {{R"({"action":"allow","os":{"name":"linux","version":"(["}})"}, false},
      {{R"({"action":"allow","features":{"is_demo_user":true}})"}, false},
      {{R"({"action":"allow"})", R"({"action":"disallow","features":{"x":true}})"}, true},
      {{R"({"action":"disallow"})"}, false},
  };
  for (const Case& c : cases) {
    Library lib;
    lib.Name = "a:b:1";
    lib.Rules = c.rules;
    EXPECT_EQ(libraryAllowed(lib), c.allowed) << ::testing::PrintToString(c.rules);
  }
}

// 1.14 to 1.18 list macOS-only LWJGL 3.2.1 beside 3.2.2: only 3.2.2 runs here.
TEST(PlanLibraries, OnlyThisSystemsLibrariesAreFetchedAndOnTheClasspath) {
  VersionDetail d = detailFromData("1.16.5");
  LibraryPlan plan = planLibraries(d.Libraries, "/mc/client.jar", "/mc/libraries");
  std::string cp = ::testing::PrintToString(plan.classpath);
  EXPECT_NE(cp.find("/lwjgl/3.2.2/lwjgl-3.2.2.jar"), std::string::npos);
  EXPECT_EQ(cp.find("3.2.1"), std::string::npos);
  EXPECT_EQ(cp.find("java-objc-bridge"), std::string::npos);
  // No download task is planned for the other system's LWJGL version or for macOS or Windows
  // natives either.
  for (const BatchTask& t : plan.tasks) {
    EXPECT_EQ(t.Dest.find("3.2.1"), std::string::npos) << t.Dest;
    EXPECT_EQ(t.Dest.find("natives-macos"), std::string::npos) << t.Dest;
    EXPECT_EQ(t.Dest.find("natives-windows"), std::string::npos) << t.Dest;
  }
  // Modern versions list each system's natives as libraries of their own.
  VersionDetail modern = detailFromData("1.20.1");
  LibraryPlan modernPlan = planLibraries(modern.Libraries, "/mc/client.jar", "/mc/libraries");
  for (const std::string& entry : modernPlan.classpath) {
    EXPECT_EQ(entry.find("natives-windows"), std::string::npos) << entry;
    EXPECT_EQ(entry.find("natives-macos"), std::string::npos) << entry;
  }
}

TEST(PlanLibraries, PathsLeavingTheLibrariesDirectoryAreRefused) {
  // One artifact path climbs out of the libraries directory and the other library's group is '..'.
  // Both are refused outright, leaving only the client jar and no task.
  std::vector<Library> libs(2);
  libs[0].Name = "evil:a:1";
  libs[0].Downloads.Artifact = Artifact{"../../.profile", "https://libraries.minecraft.net/x.jar", "", 1};
  libs[1].Name = "..:b:1";
  LibraryPlan plan = planLibraries(libs, "/mc/client.jar", "/mc/libraries");
  EXPECT_EQ(plan.classpath, std::vector<std::string>{"/mc/client.jar"});
  EXPECT_TRUE(plan.tasks.empty());
}

// The child runs in a new session, in its own directory, reading /dev/null,
// and is not waited for.
TEST(SpawnDetached, NewSessionCwdAndNullStdin) {
  TempDir dir;
  // A descriptor of ours without close-on-exec must not reach the game.
  int held = open((dir / "held").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(held, 0);
  // The shell records where its stdin points, every descriptor it holds and its /proc stat. The
  // stat goes to a temporary name and is then renamed, so the poll below never reads a
  // half-written file.
  Status started = platform::spawnDetached("sh",
                                           {"-c",
                                            "readlink /proc/$$/fd/0 > stdin.txt; for f in /proc/$$/fd/*; do readlink "
                                            "$f; done > fds.txt; cat /proc/$$/stat > stat.tmp; mv stat.tmp stat.txt"},
                                           dir.path());
  close(held);
  ASSERT_TRUE(started.ok());
  // Polls at most 200 times at 25 ms, about five seconds, because a detached child cannot be
  // waited for.
  for (int i = 0; i < 200 && !std::filesystem::exists(dir / "stat.txt"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  std::string stat = slurp(dir / "stat.txt");
  ASSERT_FALSE(stat.empty());
  // pid (comm) state ppid pgrp session ...
  std::string rest = stat.substr(stat.rfind(')') + 2);
  char state;
  long ppid, pgrp, session;
  ASSERT_EQ(sscanf(rest.c_str(), "%c %ld %ld %ld", &state, &ppid, &pgrp, &session), 4);
  // A session of its own, apart from ours.
  EXPECT_NE(session, static_cast<long>(getsid(0)));
  // A session leader also leads its own process group, so pgrp must equal the session id.
  EXPECT_EQ(pgrp, session);
  EXPECT_EQ(slurp(dir / "stdin.txt"), "/dev/null\n");
  std::string fds = slurp(dir / "fds.txt");
  EXPECT_NE(fds.find("/dev/null"), std::string::npos) << fds;
  // The held descriptor was still open in this process when the child was spawned, so its absence
  // here shows it was not inherited.
  EXPECT_EQ(fds.find(dir / "held"), std::string::npos) << fds;
}

TEST(SpawnDetached, StartFailuresAreErrors) {
  TempDir dir;
  // A missing executable and a missing working directory must both come back as a failed Status
  // from the call itself.
  EXPECT_FALSE(platform::spawnDetached(dir / "no-such-java", {}, dir.path()).ok());
  EXPECT_FALSE(platform::spawnDetached("sh", {"-c", "true"}, dir / "missing-dir").ok());
}

}  // namespace
}  // namespace jev
