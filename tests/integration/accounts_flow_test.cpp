// Several accounts and a version's own settings, driven through the page's
// calls against the fake sign-in services and the recording game: accounts
// added, switched and removed, the game started as the active one; a
// version started with its own memory, Java, arguments, window and server,
// and refused with a Java too old for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>

#include "core/accounts.h"
#include "core/fs.h"
#include "core/settings.h"
#include "core/skin.h"
#include "fakes/auth_fakes.h"
#include "platform/paths.h"
#include "support/game_world.h"
#include "support/test_host.h"
#include "support/world_suite.h"
#include "ui/app_state.h"
#include "ui/bindings.h"
#include "ui/bridge.h"

namespace jev {
namespace {

using nlohmann::json;
using test::AuthFakes;

// The expiry stays far enough ahead that no launch in these tests triggers renewal; the value also
// appears as expiresAt in the expected listing.
constexpr int64_t kFarFuture = 4'000'000'000;
// Prefixes of pushed page calls; test::pushedCalls picks out the scripts that start with them and
// yields their arguments for comparison as JSON.
const char* kAccountChanged = "window.onAccountChanged && window.onAccountChanged(";
const char* kOutcome = "window.onOutcome && window.onOutcome(";

// Unlike the launch fixture, the settings start empty: each test writes its own file and loads it
// through the page's call.
class AccountsFlow : public test::WorldSuite {
 protected:
  static void SetUpTestSuite() { openWorld({"1.20.1"}); }

  void SetUp() override {
    WorldSuite::SetUp();
    if (IsSkipped()) return;
    platform::overrideExecutablePathForTests(dir / "jev-launcher");
    setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
    test::spit(dir / kClientIDFile, "jev-test-client\n");
    auth = std::make_unique<AuthFakes>(*fakes_, "jev-test-client");
    registerBindings(host);
    setBridgeHost(&host);
    std::lock_guard lock(appState().mu);
    appState().versions = std::make_shared<std::vector<VersionEntry>>(world_->entries());
    // Settings are dropped so goLoadSettings reads them from the file written by the test.
    appState().settings.reset();
  }
  void TearDown() override {
    setBridgeHost(nullptr);
    std::lock_guard lock(appState().mu);
    appState().versions = std::make_shared<std::vector<VersionEntry>>();
    appState().settings.reset();
  }

  // A settings file as the current release writes it, with a Microsoft sign-in.
  void writeReleaseSettings() {
    // Saves through SaveSettings, then has the app load the file the way the page does. A reply
    // starting with a quote is a JSON string, which is all that is checked here.
    Settings s = DefaultSettings();
    s.GameDir = dir / "game";
    s.AccountType = "msa";
    s.PlayerName = "OldName";
    s.UUID = AuthFakes::kProfileID;
    s.AccessToken = "mc-token-stale";
    s.RefreshToken = AuthFakes::kMsRefresh;
    s.TokenExpireAt = kFarFuture;
    ASSERT_TRUE(SaveSettings(s));
    ASSERT_EQ(host.call("goLoadSettings", "[]").front(), '"');
  }

  // A call's text answer, decoded when it is JSON.
  json answer(const std::string& name, const std::vector<std::string>& args = {}) {
    // Replies are JSON-encoded strings. The inner text is parsed again without throwing, and
    // anything that is not JSON comes back as a plain string. For example, "ok" gives json("ok"),
    // while an error reply gives an object with an "error" key.
    std::string text = json::parse(host.call(name, json(args).dump())).get<std::string>();
    json j = json::parse(text, nullptr, false);
    return j.is_discarded() ? json(text) : j;
  }
  json accounts() { return answer("goListAccounts"); }
  // A linear scan of the current listing; returns "" when no account has that name.
  std::string idOf(const std::string& name) {
    for (const json& a : accounts())
      if (a["name"] == name) return a["id"];
    return "";
  }

  // Runs the device-code sign-in against the fakes and waits for the onLoginDone push that follows
  // this call.
  void signIn() {
    size_t before = host.scripts().size();
    ASSERT_EQ(host.call("goMicrosoftLogin", "[]"), R"("ok")");
    ASSERT_TRUE(host.waitFor([&](const auto& s) {
      return std::any_of(s.begin() + before, s.end(),
                         [](const std::string& x) { return x.rfind("window.onLoginDone && ", 0) == 0; });
    }));
  }

  // Starts 1.20.1 as the page does, with the account it reads; the outcome
  // pushed, and the game's run when it started.
  json start(test::FakeGameRun* run) {
    // The old output is removed so waitForFakeGame sees this run. The account is read fresh each
    // time, so a switch reaches the launch. Global memory 2048/512 and -Dglobal.arg=1 are the
    // baseline that a version's own settings replace.
    const std::string game = dir / "game";
    std::remove((game + "/fake-game-output.txt").c_str());
    json info = answer("goGetAccountInfo");
    json cfg = {{"version", "1.20.1"},
                {"loader", "Vanilla"},
                {"player", info["playerName"]},
                {"gameDir", game},
                {"isolate", false},
                {"uuid", info["uuid"]},
                {"accessToken", info["accessToken"]},
                {"accountType", info["accountType"]},
                {"maxMem", 2048},
                {"minMem", 512},
                {"javaPath", ""},
                {"jvmArgs", "-Dglobal.arg=1"},
                {"job", "flow"}};
    size_t before = host.scripts().size();
    EXPECT_EQ(host.call("goStartGame", json::array({cfg.dump()}).dump()), R"("ok")");
    // Only outcomes pushed after this launch's call are considered.
    auto outcomeIn = [&](const std::vector<std::string>& s) {
      return test::pushedCalls(std::vector<std::string>(s.begin() + before, s.end()), kOutcome);
    };
    EXPECT_TRUE(host.waitFor([&](const auto& s) { return !outcomeIn(s).empty(); }, 240));
    host.drain();
    json outcome = outcomeIn(host.scripts()).at(0);
    // A null run means the launch is expected to be refused, so there is no game to wait for.
    if (run) EXPECT_TRUE(test::waitForFakeGame(game, *run)) << outcome.dump();
    if (run) EXPECT_TRUE(host.waitForGameExit(before));
    return outcome;
  }

  test::TempDir dir;
  std::unique_ptr<AuthFakes> auth;
  test::TestHost host;
};

TEST_F(AccountsFlow, AccountsListedSwitchedRemovedAndTheActiveOneStarts) {
  writeReleaseSettings();
  // The release's settings file is the first account.
  EXPECT_EQ(accounts(), json::parse(R"([{"id":"msa-)" + std::string(AuthFakes::kProfileID) +
                                    R"(","type":"msa","name":"OldName","uuid":")" + AuthFakes::kProfileID +
                                    R"(","active":true,"expiresAt":)" + std::to_string(kFarFuture) + "}]"));

  EXPECT_EQ(answer("goSetOfflineAccount", {"Alex"}), "ok");
  EXPECT_EQ(answer("goSetOfflineAccount", {"Steve_2"}), "ok");
  // These names are too short, use non-Latin letters, contain spaces, or run to 17 characters.
  // Each one gets the same error object and adds no account.
  for (const char* bad : {"ab", "名字名字", "a b c", "seventeen_chars_x"}) {
    EXPECT_EQ(answer("goSetOfflineAccount", {bad}),
              json({{"error", "离线玩家名须为 3 到 16 个字符，只能包含英文字母、数字和下划线"}}))
        << bad;
  }
  signIn();  // the same profile signs in again: its entry is refreshed, not doubled
  // Three entries: the signed-in account first and active, then the offline ones in the order they
  // were added.
  json list = accounts();
  ASSERT_EQ(list.size(), 3u) << list.dump();
  EXPECT_EQ(list[0]["name"], AuthFakes::kProfileName);
  EXPECT_EQ(list[0]["active"], true);
  EXPECT_EQ(list[1]["name"], "Alex");
  EXPECT_EQ(list[2]["name"], "Steve_2");

  // One click switches; the page hears of it without a token.
  size_t before = host.scripts().size();
  EXPECT_EQ(answer("goSwitchAccount", {idOf("Alex")}), "ok");
  host.drain();
  const std::vector<std::string> all = host.scripts();
  auto changed = test::pushedCalls(std::vector<std::string>(all.begin() + before, all.end()), kAccountChanged);
  ASSERT_EQ(changed.size(), 1u);
  // An offline account is pushed with the uuid from GenerateOfflineUUID, expiresAt 0 and no token
  // field.
  EXPECT_EQ(changed[0], json::parse(R"({"id":")" + idOf("Alex") + R"(","type":"offline","name":"Alex","uuid":")" +
                                    GenerateOfflineUUID("Alex") + R"(","active":true,"expiresAt":0})"));
  test::FakeGameRun offline;
  EXPECT_EQ(start(&offline)["ok"], true);
  EXPECT_EQ(offline.argAfter("--username"), "Alex");
  EXPECT_EQ(offline.argAfter("--uuid"), GenerateOfflineUUID("Alex"));

  EXPECT_EQ(answer("goSwitchAccount", {idOf("Notch")}), "ok");
  test::FakeGameRun msa;
  EXPECT_EQ(start(&msa)["ok"], true);
  EXPECT_EQ(msa.argAfter("--username"), "Notch");
  EXPECT_EQ(msa.argAfter("--uuid"), AuthFakes::kProfileID);
  // The token is the one from the repeated sign-in, not the stale one from the first settings
  // file.
  EXPECT_EQ(msa.argAfter("--accessToken"), "mc-token-1");
  EXPECT_EQ(msa.argAfter("--userType"), "msa");

  // The settings file keeps its 19 keys, its account fields the active account's.
  json file = json::parse(test::slurp(settingsPath()));
  // The settings file still has exactly 19 keys, so the account list adds no keys to it.
  EXPECT_EQ(file.size(), 19u);
  Settings onDisk = LoadSettings();
  EXPECT_EQ(onDisk.AccountType, "msa");
  EXPECT_EQ(onDisk.PlayerName, "Notch");
  EXPECT_EQ(onDisk.UUID, AuthFakes::kProfileID);
  EXPECT_EQ(onDisk.AccessToken, "mc-token-1");
  EXPECT_EQ(onDisk.RefreshToken, AuthFakes::kMsRefresh);
  // No token readable in either file, nor in anything the page was sent.
  for (const std::string& path : {settingsPath(), accountsPath()}) {
    const std::string text = test::slurp(path);
    for (const char* secret : {"mc-token-1", AuthFakes::kMsRefresh, "mc-token-stale"})
      EXPECT_EQ(text.find(secret), std::string::npos) << path << " holds " << secret;
  }
  EXPECT_EQ(accounts().dump().find("mc-token-1"), std::string::npos);

  // Removing: another one, then the active one (the first left takes over).
  EXPECT_EQ(answer("goRemoveAccount", {idOf("Alex")}), "ok");
  // An unknown id gives an error naming it and leaves the list as it was.
  EXPECT_EQ(answer("goRemoveAccount", {"offline-nobody"}), json({{"error", "找不到账号: offline-nobody"}}));
  EXPECT_EQ(answer("goRemoveAccount", {idOf("Notch")}), "ok");
  list = accounts();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["name"], "Steve_2");
  EXPECT_EQ(list[0]["active"], true);
  // The settings file now mirrors the offline account that took over, with an empty access token.
  EXPECT_EQ(LoadSettings().PlayerName, "Steve_2");
  EXPECT_EQ(LoadSettings().AccessToken, "");
}

TEST_F(AccountsFlow, AVersionStartsWithItsOwnSettings) {
  writeReleaseSettings();
  test::FakeGameRun first;
  // With no version settings, the global memory and JVM arguments apply and no quick-play server
  // is passed.
  ASSERT_EQ(start(&first)["ok"], true);  // installs 1.20.1
  EXPECT_EQ(first.argAfter("--quickPlayMultiplayer"), "");
  EXPECT_NE(std::find(first.jvm.begin(), first.jvm.end(), "-Xmx2048m"), first.jvm.end());
  EXPECT_NE(std::find(first.jvm.begin(), first.jvm.end(), "-Dglobal.arg=1"), first.jvm.end());

  // Refused before anything is stored: what the launcher sets, a bad server.
  EXPECT_EQ(answer("goSaveVersionSettings", {"1.20.1", R"({"jvmArgs":"-cp /tmp/x.jar"})"}),
            json({{"error", "JVM 参数不能包含 -cp：类路径和主类由启动器设置"}}));
  EXPECT_EQ(answer("goSaveVersionSettings", {"1.20.1", R"({"server":"a b"})"}),
            json({{"error", "服务器地址格式应为 主机 或 主机:端口: a b"}}));
  EXPECT_EQ(answer("goGetVersionSettings", {"1.20.1"}),
            json::parse(R"({"minMem":0,"maxMem":0,"java":"","jvmArgs":"","width":0,"height":0,)"
                        R"("fullscreen":false,"server":""})"));

  // The quoted part of jvmArgs must reach the JVM as a single argument with its space kept.
  json own = {{"minMem", 1024},
              {"maxMem", 6144},
              {"java", test::machineJava17()},
              {"jvmArgs", "-XX:+UseSerialGC \"-Djev.note=two words\""},
              {"width", 1280},
              {"height", 720},
              {"fullscreen", false},
              {"server", "127.0.0.1:25570"}};
  ASSERT_EQ(answer("goSaveVersionSettings", {"1.20.1", own.dump()}), "ok");
  EXPECT_EQ(answer("goGetVersionSettings", {"1.20.1"}), own);
  // A version's own settings are kept in jev-version.json inside that version's folder.
  EXPECT_TRUE(isRegularFile(dir / "game/versions/1.20.1/jev-version.json"));

  test::FakeGameRun run;
  ASSERT_EQ(start(&run)["ok"], true);
  EXPECT_NE(std::find(run.jvm.begin(), run.jvm.end(), "-Xmx6144m"), run.jvm.end());
  EXPECT_NE(std::find(run.jvm.begin(), run.jvm.end(), "-Xms1024m"), run.jvm.end());
  EXPECT_NE(std::find(run.jvm.begin(), run.jvm.end(), "-XX:+UseSerialGC"), run.jvm.end());
  EXPECT_NE(std::find(run.jvm.begin(), run.jvm.end(), "-Djev.note=two words"), run.jvm.end());
  EXPECT_EQ(std::find(run.jvm.begin(), run.jvm.end(), "-Dglobal.arg=1"), run.jvm.end()) << "the version's own win";
  EXPECT_EQ(run.runtime, "") << "the chosen machine Java, not the launcher's runtime";
  EXPECT_EQ(run.argAfter("--width"), "1280");
  EXPECT_EQ(run.argAfter("--height"), "720");
  EXPECT_EQ(run.argAfter("--quickPlayMultiplayer"), "127.0.0.1:25570");

  // A Java too old for the version is refused with the reason.
  const std::string jdk8 = dir / "jdk8";
  ASSERT_TRUE(makeDirs(jdk8 + "/bin"));
  test::spit(jdk8 + "/bin/java", "#!/bin/sh\nexit 1\n");
  test::spit(jdk8 + "/release", "JAVA_VERSION=\"1.8.0_402\"\n");
  own["java"] = jdk8 + "/bin/java";
  ASSERT_EQ(answer("goSaveVersionSettings", {"1.20.1", own.dump()}), "ok");
  // No game is expected, so null is passed and only the pushed outcome is returned.
  json refused = start(nullptr);
  EXPECT_EQ(refused["ok"], false);
  EXPECT_EQ(refused["message"], "所选的 Java 版本过低：请在设置或版本设置中选择更新的 Java，或改为自动选择。");
  EXPECT_EQ(refused["detail"],
            "无法启动 1.20.1: 所选 Java 的版本是 8，此版本需要 Java 17 或更新的版本: " + jdk8 + "/bin/java");
}

}  // namespace
}  // namespace jev
