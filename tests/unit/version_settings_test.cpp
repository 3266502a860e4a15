// A version's own settings: the player's JVM arguments split as a shell
// would and checked, server addresses, the values' ranges, the file in the
// version's folder, what wins over the start configuration, and the game
// arguments for the window and the server.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/extra_jvm_args.h"
#include "core/fs.h"
#include "core/version_settings.h"
#include "support/test_host.h"

namespace jev {
namespace {

using Args = std::vector<std::string>;

// splitExtraJVMArgs splits words on spaces, tabs and CR/LF, and single or double quotes group text
// into one word. Inside double quotes \" gives a quote, and a backslash before a space joins two
// words. A backslash before a letter is kept, so Windows paths pass unchanged. Empty quotes give
// an empty value, ${...} placeholders and non-ASCII text are left untouched, and blank text gives
// no arguments.
TEST(ExtraJVMArgs, SplitLikeAShell) {
  struct Case {
    std::string text;
    Args want;
  } cases[] = {
      {"", {}},
      {"  \r\n ", {}},
      {"-Xss2m -XX:+UseG1GC", {"-Xss2m", "-XX:+UseG1GC"}},
      {"-Dtest.extra=1\r\n   \r\n  -Dtest.second=${natives_directory}\n",
       {"-Dtest.extra=1", "-Dtest.second=${natives_directory}"}},
      {R"(-Dname="two words" '-Done=a "b" c')", {"-Dname=two words", R"(-Done=a "b" c)"}},
      {R"("-Dq=say \"hi\"")", {R"(-Dq=say "hi")"}},
      {R"(-Dp=C:\Games\mc -Dsp=a\ b)", {R"(-Dp=C:\Games\mc)", "-Dsp=a b"}},
      {R"(-Dempty="" -Dx='')", {"-Dempty=", "-Dx="}},
      {"--add-opens java.base/java.lang=ALL-UNNAMED", {"--add-opens", "java.base/java.lang=ALL-UNNAMED"}},
      {"-Dfile.encoding=UTF-8 -Duser.name=玩家", {"-Dfile.encoding=UTF-8", "-Duser.name=玩家"}},
  };
  // ASSERT stops at the first refused case, so the error message printed is the one that explains
  // the failure.
  for (const Case& c : cases) {
    auto got = splitExtraJVMArgs(c.text);
    ASSERT_TRUE(got) << c.text << ": " << got.error().message();
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

// Anything setting the class path, a jar, a module or the native library directory is refused, and
// so is any word not starting with '-', which covers a bare main class and an @argfile. The
// message names the word: the whole word for --class-path=x, only the property name for
// -Djava.library.path. The quoted case shows the check runs after quotes are removed. Unclosed
// quotes and text longer than kMaxExtraJVMArgsText also fail.
TEST(ExtraJVMArgs, WhatTheLauncherSetsIsRefused) {
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"-cp /tmp/evil.jar", "JVM 参数不能包含 -cp：类路径和主类由启动器设置"},
      {"-Xmx2G -classpath x", "JVM 参数不能包含 -classpath：类路径和主类由启动器设置"},
      {"--class-path=x", "JVM 参数不能包含 --class-path=x：类路径和主类由启动器设置"},
      {"-jar other.jar", "JVM 参数不能包含 -jar：类路径和主类由启动器设置"},
      {"--module m/x.Main", "JVM 参数不能包含 --module：类路径和主类由启动器设置"},
      {"-Djava.library.path=/tmp", "JVM 参数不能包含 -Djava.library.path：本地库目录由启动器设置"},
      {"\"-Djava.library.path=/a b\"", "JVM 参数不能包含 -Djava.library.path：本地库目录由启动器设置"},
      {"-Xmx2G net.minecraft.client.main.Main",
       "JVM 参数不能包含 “net.minecraft.client.main.Main”：每个参数须以 - 开头，主类和游戏参数由启动器设置"},
      {"@/tmp/args.txt", "JVM 参数不能包含 “@/tmp/args.txt”：每个参数须以 - 开头，主类和游戏参数由启动器设置"},
      {"-Dname=\"open", "JVM 参数中的引号没有闭合"},
      {"-Dname='open", "JVM 参数中的引号没有闭合"},
      {std::string(kMaxExtraJVMArgsText + 1, 'x'), "JVM 参数过长"},
  };
  for (const Case& c : cases) {
    auto got = splitExtraJVMArgs(c.text);
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error().message(), c.error) << c.text;
  }
}

// A host alone gets port 25565. The port must follow a colon and lie in 1..65535. A second colon,
// a leading '-', whitespace, empty text, an unclosed bracket or brackets around something that is
// not an IPv6 address are refused. A bracketed IPv6 host keeps its brackets in host.
TEST(VersionSettings, ServerAddresses) {
  struct Case {
    std::string text;
    bool ok;
    std::string host;
    int port;
  } cases[] = {
      {"mc.example.com", true, "mc.example.com", 25565},
      {"mc.example.com:25570", true, "mc.example.com", 25570},
      {"127.0.0.1:1", true, "127.0.0.1", 1},
      {"[::1]:25566", true, "[::1]", 25566},
      {"[::1]", true, "[::1]", 25565},
      {"host:0", false, "", 0},
      {"host:65536", false, "", 0},
      {"host:", false, "", 0},
      {"host:25565:1", false, "", 0},
      {"-evil", false, "", 0},
      {"a b", false, "", 0},
      {"", false, "", 0},
      {"[::1", false, "", 0},
      {"[zz]:1", false, "", 0},
  };
  for (const Case& c : cases) {
    auto got = parseServerAddress(c.text);
    EXPECT_EQ(got.ok(), c.ok) << c.text;
    // Fields are compared only when parsing succeeded and success was expected, so a wrong ok flag
    // is reported once, without extra field mismatches.
    if (got && c.ok) {
      EXPECT_EQ(got->host, c.host) << c.text;
      EXPECT_EQ(got->port, c.port) << c.text;
    }
  }
}

// The braced struct lists fields in order: min memory, max memory, java path, JVM args, width,
// height, fullscreen, server. {} decodes to the defaults. Failures cover min above max, memory
// outside 0..1048576 MB, a size outside 0..16384, the JVM-argument and server checks tested above,
// a wrong JSON type, and a document that is not an object.
TEST(VersionSettings, DecodeChecksTheValues) {
  auto ok = decodeVersionSettings(
      R"({"minMem":1024,"maxMem":8192,"java":"/opt/jdk/bin/java","jvmArgs":"-XX:+UseG1GC","width":1280,"height":720,"fullscreen":true,"server":"mc.example.com:25570"})");
  ASSERT_TRUE(ok) << ok.error().message();
  EXPECT_EQ(
      *ok, (VersionSettings{1024, 8192, "/opt/jdk/bin/java", "-XX:+UseG1GC", 1280, 720, true, "mc.example.com:25570"}));
  EXPECT_EQ(*decodeVersionSettings("{}"), VersionSettings{});
  struct Case {
    const char* json;
    const char* error;
  } bad[] = {
      {R"({"minMem":4096,"maxMem":2048})", "最小内存不能大于最大内存"},
      {R"({"maxMem":-1})", "内存应在 0 到 1048576 MB 之间"},
      {R"({"width":100000})", "窗口宽高应在 0 到 16384 之间"},
      {R"({"jvmArgs":"-cp x"})", "JVM 参数不能包含 -cp：类路径和主类由启动器设置"},
      {R"({"server":"-x"})", "服务器地址格式应为 主机 或 主机:端口: -x"},
      {R"({"maxMem":"8G"})", "版本设置格式错误: maxMem 应为整数"},
      {"[]", "版本设置格式错误: 应为 JSON 对象"},
  };
  for (const Case& c : bad) {
    auto got = decodeVersionSettings(c.json);
    ASSERT_FALSE(got) << c.json;
    EXPECT_EQ(got.error().message(), c.error) << c.json;
  }
}

// applyVersionSettings overrides the start configuration only with the values a version sets. Zero
// or empty fields keep the global value, so an all-default VersionSettings changes nothing.
TEST(VersionSettings, TheVersionsOwnValuesWin) {
  startConfig global;
  global.MinMem = 512;
  global.MaxMem = 2048;
  global.JavaPath = "/usr/bin/java";
  global.JvmArgs = "-Dglobal=1";
  startConfig cfg = global;
  applyVersionSettings(VersionSettings{}, cfg);
  EXPECT_EQ(cfg.MaxMem, 2048);
  EXPECT_EQ(cfg.JavaPath, "/usr/bin/java");
  EXPECT_EQ(cfg.JvmArgs, "-Dglobal=1");
  EXPECT_EQ(cfg.Server, "");

  cfg = global;
  // MinMem 0 keeps the global 512 while MaxMem 8192 replaces 2048; width 1280 with height 0 is
  // dropped, because width and height are taken only as a pair.
  applyVersionSettings(VersionSettings{0, 8192, "/opt/jdk21/bin/java", "-XX:+UseG1GC", 1280, 0, false, "mc:1"}, cfg);
  EXPECT_EQ(cfg.MinMem, 512);
  EXPECT_EQ(cfg.MaxMem, 8192);
  EXPECT_EQ(cfg.JavaPath, "/opt/jdk21/bin/java");
  EXPECT_EQ(cfg.JvmArgs, "-XX:+UseG1GC");
  EXPECT_EQ(cfg.Width, 0) << "a width without a height is no size";
  EXPECT_EQ(cfg.Server, "mc:1");
}

// A default config gives no arguments. With size, fullscreen and a server set, the version here
// whose game arguments carry the quick-play multiplayer rule gets --quickPlayMultiplayer
// host:port, while the version with only a single minecraftArguments string gets --server and
// --port. In both forms the missing port is filled with 25565.
TEST(VersionSettings, WindowAndServerArguments) {
  VersionDetail modern;  // 1.20 and later name the quick-play arguments
  modern.Arguments.Game = {
      R"("--username")",
      R"({"rules":[{"action":"allow","features":{"is_quick_play_multiplayer":true}}],"value":["--quickPlayMultiplayer","${quickPlayMultiplayer}"]})"};
  VersionDetail legacy;
  legacy.MinecraftArguments = "--username ${auth_player_name}";
  startConfig cfg;
  EXPECT_EQ(windowAndServerArgs(cfg, modern), Args{});
  cfg.Width = 1280;
  cfg.Height = 720;
  cfg.Fullscreen = true;
  cfg.Server = "mc.example.com";
  EXPECT_EQ(windowAndServerArgs(cfg, modern), (Args{"--width", "1280", "--height", "720", "--fullscreen",
                                                    "--quickPlayMultiplayer", "mc.example.com:25565"}));
  EXPECT_EQ(windowAndServerArgs(cfg, legacy), (Args{"--width", "1280", "--height", "720", "--fullscreen", "--server",
                                                    "mc.example.com", "--port", "25565"}));
}

// Settings live in jev-version.json beside the version's own JSON.
TEST(VersionSettings, KeptInTheVersionsFolder) {
  test::TempDir dir;
  const std::string root = dir / "game";
  const VersionSettings v{0, 6144, "", "-XX:+UseG1GC -Dname=\"a b\"", 0, 0, true, ""};
  // The version's folder and JSON do not exist yet, so saving fails.
  EXPECT_FALSE(saveVersionSettings(root, "1.20.1", v)) << "not installed";
  ASSERT_TRUE(makeDirs(root + "/versions/1.20.1"));
  test::spit(root + "/versions/1.20.1/1.20.1.json", "{}");
  // Loading with no settings file yet gives the defaults, not an error.
  EXPECT_EQ(*loadVersionSettings(root, "1.20.1"), VersionSettings{}) << "none yet";
  ASSERT_TRUE(saveVersionSettings(root, "1.20.1", v));
  EXPECT_EQ(versionSettingsPath(root, "1.20.1"), root + "/versions/1.20.1/jev-version.json");
  EXPECT_EQ(*loadVersionSettings(root, "1.20.1"), v);
  // Ids that are empty, contain .. or contain a slash are refused for both load and save, so no
  // path can leave the versions folder.
  for (const char* id : {"../x", "", "a/b"}) {
    EXPECT_FALSE(loadVersionSettings(root, id)) << id;
    EXPECT_FALSE(saveVersionSettings(root, id, v)) << id;
  }
  test::spit(versionSettingsPath(root, "1.20.1"), R"({"jvmArgs":"-cp x"})");
  // A settings file written by hand with a forbidden argument fails to load, so load applies the
  // same value checks as decodeVersionSettings.
  EXPECT_FALSE(loadVersionSettings(root, "1.20.1")) << "a hand-edited file is checked too";
}

TEST(VersionSettings, AChosenJavaTooOldIsRefused) {
  test::TempDir dir;
  const std::string home = dir / "jdk8";
  ASSERT_TRUE(makeDirs(home + "/bin"));
  // The java stub only exits with status 1, and the release file states JAVA_VERSION 1.8.0_402;
  // with this setup the check reports major version 8.
  test::spit(home + "/bin/java", "#!/bin/sh\nexit 1\n");
  test::spit(home + "/release", "JAVA_VERSION=\"1.8.0_402\"\nIMPLEMENTOR=\"Temurin\"\n");
  EXPECT_TRUE(checkChosenJava(home + "/bin/java", 8));
  // A required version of 0 accepts this Java.
  EXPECT_TRUE(checkChosenJava(home + "/bin/java", 0));
  Status refused = checkChosenJava(home + "/bin/java", 17);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "所选 Java 的版本是 8，此版本需要 Java 17 或更新的版本: " + home + "/bin/java");
  // A missing executable gets its own message, ending with the path.
  EXPECT_EQ(checkChosenJava(dir / "none/bin/java", 17).error().message(),
            "所选 Java 不存在: " + (dir / "none/bin/java"));
}

}  // namespace
}  // namespace jev
