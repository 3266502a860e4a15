// The account's bound calls through a test host, against the fake sign-in
// services: the sign-in task and its events, the stored account, offline
// names, sign-out, account info and skin upload.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/auth.h"
#include "core/settings.h"
#include "core/skin.h"
#include "fakes/auth_fakes.h"
#include "platform/paths.h"
#include "support/test_host.h"
#include "ui/app_state.h"
#include "ui/bindings.h"
#include "ui/bridge.h"

namespace jev {
namespace {

using nlohmann::json;
using test::AuthFakes;

// Prefixes of the scripts the host pushes to the page; test::pushedCalls gathers the arguments of
// calls that begin with them.
const char* kLoginDone = "window.onLoginDone && window.onLoginDone(";
const char* kDeviceCodeEvent = "window.onDeviceCode && window.onDeviceCode(";

class AccountCalls : public ::testing::Test {
 protected:
  // Points the executable path into the temp dir and writes the client id file there, then binds
  // the host and clears any settings left by an earlier test.
  void SetUp() override {
    platform::overrideExecutablePathForTests(dir / "jev-launcher");
    setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
    test::spit(dir / kClientIDFile, "jev-test-client\n");
    registerBindings(host);
    setBridgeHost(&host);
    std::lock_guard lock(appState().mu);
    appState().settings.reset();
  }
  void TearDown() override {
    setBridgeHost(nullptr);
    std::lock_guard lock(appState().mu);
    appState().settings.reset();
  }
  // The reply to goLoadSettings must be a JSON string; the assertion checks only its first
  // character.
  void loadSettings() { ASSERT_EQ(host.call("goLoadSettings", "[]").front(), '"'); }
  Settings stored() { return *appSettings(); }
  // The settings file as the next start reads it.
  Settings onDisk() { return LoadSettings(); }
  // goGetAccountInfo answers with a JSON string that holds JSON, so the reply is parsed twice.
  json info() { return json::parse(json::parse(host.call("goGetAccountInfo", "[]")).get<std::string>()); }

  // Runs goMicrosoftLogin and waits for its sign-in-finished event.
  json signIn() {
    // Only scripts pushed after this point are counted, so done events from earlier sign-ins in
    // the same test are not matched again.
    size_t before = host.scripts().size();
    EXPECT_EQ(host.call("goMicrosoftLogin", "[]"), R"("ok")");
    EXPECT_TRUE(host.waitFor([&](const auto& s) {
      return test::pushedCalls(std::vector<std::string>(s.begin() + before, s.end()), kLoginDone).size() == 1;
    }));
    // After the drain, events holds just the scripts of this sign-in, from its start to its done
    // event.
    host.drain();
    auto all = host.scripts();
    events = std::vector<std::string>(all.begin() + before, all.end());
    return test::pushedCalls(events, kLoginDone).at(0);
  }

  test::TempDir dir;
  test::FakeServices fakes;
  AuthFakes auth{fakes, "jev-test-client"};
  test::TestHost host;
  std::vector<std::string> events;
};

// The token endpoint is scripted to answer "authorization_pending" once before succeeding, so the
// sign-in goes through one wait before it finishes.
TEST_F(AccountCalls, SignInStoresTheAccountAndReportsInOrder) {
  loadSettings();
  auth.setApproved(false);
  auth.script("token", 400, R"({"error":"authorization_pending"})");
  auth.script(
      "token", 200,
      json{{"access_token", AuthFakes::kMsAccess}, {"refresh_token", AuthFakes::kMsRefresh}, {"expires_in", 3600}}
          .dump());
  // Taken before the sign-in, so the stored expiry must fall between start plus 86400 s and start
  // plus 86460 s.
  const auto start = std::chrono::system_clock::now();
  json done = signIn();
  EXPECT_EQ(done, json::parse(R"({"error":"","playerName":"Notch","success":true})"));
  // keys in alphabetical order, as the page's contract says
  auto last = *std::find_if(events.rbegin(), events.rend(), [](auto& s) { return s.rfind(kLoginDone, 0) == 0; });
  EXPECT_EQ(last, std::string(kLoginDone) + R"({"error":"","playerName":"Notch","success":true}))");
  auto codes = test::pushedCalls(events, kDeviceCodeEvent);
  ASSERT_EQ(codes.size(), 1u);
  EXPECT_EQ(codes[0], json({{"code", AuthFakes::kUserCode}, {"url", AuthFakes::kVerificationURI}}));

  std::vector<std::string> statuses;
  for (auto& s : test::pushedCalls(events, "window.onStatus && window.onStatus(")) statuses.push_back(s);
  EXPECT_EQ(statuses,
            (std::vector<std::string>{"正在请求设备代码...", "等待用户在浏览器中完成登录...", "正在认证 Xbox Live...",
                                      "正在获取 XSTS 令牌...", "正在登录 Minecraft...", "正在获取玩家档案..."}));
  std::vector<std::string> logs;
  for (auto& s : test::pushedCalls(events, "window.onLog && window.onLog(")) logs.push_back(s);
  EXPECT_EQ(logs, (std::vector<std::string>{"[登录] 正在请求设备代码...",
                                            std::string("[登录] 收到设备代码: ") + AuthFakes::kUserCode,
                                            "[登录] 登录成功: Notch"}));

  // Checks both the settings in memory and the file as a fresh load reads it.
  for (const Settings& s : {stored(), onDisk()}) {
    EXPECT_EQ(s.AccountType, "msa");
    EXPECT_EQ(s.PlayerName, "Notch");
    EXPECT_EQ(s.UUID, AuthFakes::kProfileID);
    EXPECT_EQ(s.AccessToken, "mc-token-1");
    EXPECT_EQ(s.RefreshToken, AuthFakes::kMsRefresh);
    const int64_t at = std::chrono::duration_cast<std::chrono::seconds>(start.time_since_epoch()).count();
    EXPECT_GE(s.TokenExpireAt, at + 86400);
    EXPECT_LE(s.TokenExpireAt, at + 86400 + 60);
  }
  // No secret reaches the page's events, nor the log.
  for (const auto& s : events)
    for (const char* secret : {AuthFakes::kDeviceCode, AuthFakes::kMsAccess, AuthFakes::kMsRefresh, "mc-token-1"})
      EXPECT_EQ(s.find(secret), std::string::npos) << s;
  EXPECT_EQ(info(), json::parse(R"({"accessToken":"mc-token-1","accountType":"msa","playerName":"Notch","uuid":")" +
                                std::string(AuthFakes::kProfileID) + "\"}"));
}

TEST_F(AccountCalls, FailedSignInKeepsTheStoredAccount) {
  loadSettings();
  ASSERT_EQ(host.call("goSetOfflineAccount", R"(["Alex"])"), R"("ok")");
  // Each case fails the sign-in at a different step, by its endpoint, status and body, and the
  // expected error text the page receives.
  struct Case {
    const char* endpoint;
    int status;
    const char* body;
    std::string error;
  } cases[] = {
      {"token", 400, R"({"error":"authorization_declined"})", "用户拒绝了授权"},
      {"xsts", 401, R"({"XErr":2148916238})", "XSTS 授权失败: 该账号是未成年人账号，需要家长同意"},
      {"profile", 404, "{}", "该账号没有 Minecraft Java 版"},
      {"devicecode", 500, "oops", "设备代码请求返回 500: oops"},
  };
  for (const Case& c : cases) {
    auth.script(c.endpoint, c.status, c.body);
    EXPECT_EQ(signIn(), json({{"error", c.error}, {"playerName", ""}, {"success", false}}));
    // The offline account set before the loop is still stored after every failed sign-in.
    EXPECT_EQ(stored().PlayerName, "Alex");
    EXPECT_EQ(stored().AccountType, "offline");
  }
}

// loadSettings is not called, so no settings exist: the sign-in reports success and appSettings()
// stays empty.
TEST_F(AccountCalls, SignInWithoutSettingsStillSucceedsAndStoresNothing) {
  EXPECT_EQ(signIn()["success"], true);
  EXPECT_FALSE(appSettings());
}

// With the client id file removed the sign-in ends before any request, which the zero request
// count shows.
TEST_F(AccountCalls, SignInWithoutAClientIdentifierEndsAtOnce) {
  std::remove((dir / kClientIDFile).c_str());
  json done = signIn();
  EXPECT_EQ(done["success"], false);
  // The player learns that offline play works; whoever packages it, which file to add.
  const std::string error = done["error"].get<std::string>();
  EXPECT_NE(error.find("离线模式可以照常游戏"), std::string::npos) << error;
  EXPECT_NE(error.find(kClientIDFile), std::string::npos) << error;
  EXPECT_EQ(error.find("JEV_MSA_CLIENT_ID"), std::string::npos) << error;
  EXPECT_EQ(fakes.requests().size(), 0u);
}

// With a one-second poll and no approval, the first sign-in waits; the second call must be refused
// without a second device code request.
TEST_F(AccountCalls, SecondSignInWhilePollingIsRefused) {
  auth.setApproved(false);
  auth.setPolling(1, 900);
  size_t before = host.scripts().size();
  ASSERT_EQ(host.call("goMicrosoftLogin", "[]"), R"("ok")");
  ASSERT_TRUE(host.waitFor([&](const auto& s) {
    return test::pushedCalls(std::vector<std::string>(s.begin() + before, s.end()), kDeviceCodeEvent).size() == 1;
  }));
  json refused = json::parse(json::parse(host.call("goMicrosoftLogin", "[]")).get<std::string>());
  EXPECT_EQ(refused["error"], "已有一个微软登录正在进行，请在浏览器中完成它或等待它结束");
  // The running sign-in's code is shown again for the reopened dialog.
  ASSERT_TRUE(host.waitFor([&](const auto& s) {
    return test::pushedCalls(std::vector<std::string>(s.begin() + before, s.end()), kDeviceCodeEvent).size() == 2;
  }));
  auth.approve();
  ASSERT_TRUE(host.waitFor([&](const auto& s) {
    return test::pushedCalls(std::vector<std::string>(s.begin() + before, s.end()), kLoginDone).size() == 1;
  }));
  // Only the first sign-in reached the device code endpoint.
  EXPECT_EQ(fakes.count("login.microsoftonline.com", "/consumers/oauth2/v2.0/devicecode"), 1);
  // Once it ended, a new sign-in may start.
  EXPECT_EQ(signIn()["success"], true);
}

// A sign-out while a sign-in waits for the player ends that sign-in at once.
// Both ways a player stops a sign-in: signing out, or 取消登录 in its dialog.
TEST_F(AccountCalls, SignOutOrCancelStopsARunningSignIn) {
  // Each way of stopping is run on its own sign-in, stopped while it waits for the player.
  for (const char* stop : {"goMicrosoftLogout", "goCancelSignIn"}) {
    SCOPED_TRACE(stop);
    auth.setApproved(false);
    // With a 30 s poll interval no token request falls within the 10 s wait below, so a token
    // count of zero shows that the stop ended the wait and not a failed poll.
    auth.setPolling(30, 900);
    size_t before = host.scripts().size();
    ASSERT_EQ(host.call("goMicrosoftLogin", "[]"), R"("ok")");
    ASSERT_TRUE(host.waitFor([&](const auto& s) {
      return test::pushedCalls(std::vector<std::string>(s.begin() + before, s.end()), kDeviceCodeEvent).size() == 1;
    }));
    ASSERT_EQ(host.call(stop, "[]"), R"("ok")");
    ASSERT_TRUE(host.waitFor(
        [&](const auto& s) {
          return test::pushedCalls(std::vector<std::string>(s.begin() + before, s.end()), kLoginDone).size() == 1;
        },
        10));
    host.drain();
    auto all = host.scripts();
    json done = test::pushedCalls(std::vector<std::string>(all.begin() + before, all.end()), kLoginDone).at(0);
    EXPECT_EQ(done["success"], false);
    EXPECT_EQ(done["error"], kSignInCancelled);
    EXPECT_EQ(fakes.count("login.microsoftonline.com", "/consumers/oauth2/v2.0/token"), 0);
  }
  // A new sign-in runs as usual.
  auth.setPolling(1, 900);
  auth.approve();
  EXPECT_EQ(signIn()["success"], true);
}

// Before settings are loaded the account info is "{}", setting an offline name fails with 设置未初始化,
// and a sign-out still answers "ok".
TEST_F(AccountCalls, OfflineNameLogoutAndInfo) {
  EXPECT_EQ(host.call("goGetAccountInfo", "[]"), R"("{}")");
  EXPECT_EQ(json::parse(json::parse(host.call("goSetOfflineAccount", R"(["Alex"])")).get<std::string>()),
            json({{"error", "设置未初始化"}}));
  EXPECT_EQ(host.call("goMicrosoftLogout", "[]"), R"("ok")");

  loadSettings();
  ASSERT_EQ(signIn()["success"], true);
  const int64_t expireAt = stored().TokenExpireAt;
  ASSERT_EQ(host.call("goSetOfflineAccount", R"(["Alex"])"), R"("ok")");
  // Switching to offline derives the UUID from the name and clears both tokens.
  for (const Settings& s : {stored(), onDisk()}) {
    EXPECT_EQ(s.AccountType, "offline");
    EXPECT_EQ(s.PlayerName, "Alex");
    EXPECT_EQ(s.UUID, GenerateOfflineUUID("Alex"));
    EXPECT_EQ(s.AccessToken, "");
    EXPECT_EQ(s.RefreshToken, "");
    EXPECT_EQ(s.TokenExpireAt, expireAt) << "the offline switch leaves the expiry as it was";
  }
  // The key order of the reply is fixed.
  EXPECT_EQ(json::parse(host.call("goGetAccountInfo", "[]")).get<std::string>(),
            R"({"accessToken":"","accountType":"offline","playerName":"Alex","uuid":")" + GenerateOfflineUUID("Alex") +
                "\"}");

  ASSERT_EQ(signIn()["success"], true);
  ASSERT_EQ(host.call("goMicrosoftLogout", "[]"), R"("ok")");
  // Signing out keeps the player name but clears the UUID, tokens and expiry.
  for (const Settings& s : {stored(), onDisk()}) {
    EXPECT_EQ(s.AccountType, "offline");
    EXPECT_EQ(s.PlayerName, "Notch") << "the signed-out player keeps the name";
    EXPECT_EQ(s.UUID, "");
    EXPECT_EQ(s.AccessToken, "");
    EXPECT_EQ(s.RefreshToken, "");
    EXPECT_EQ(s.TokenExpireAt, 0);
  }
  EXPECT_EQ(info(), json::parse(R"({"accessToken":"","accountType":"offline","playerName":"Notch","uuid":""})"));
}

TEST_F(AccountCalls, SkinUploadChecksThenUploadsWithoutHoldingTheUIThread) {
  const std::string png100 = "data:image/png;base64," + std::string(132, 'A') + "AA==";  // 100 zero bytes
  const std::string png50 = "data:image/png;base64," + std::string(64, 'A') + "AA==";    // 49 bytes
  // goUploadSkin replies with the string "ok" or a JSON object string carrying the error.
  auto upload = [&](const std::string& dataURL, const std::string& variant) {
    std::string r = json::parse(host.call("goUploadSkin", json::array({dataURL, variant}).dump())).get<std::string>();
    return r == "ok" ? json("ok") : json::parse(r);
  };
  // The upload is refused while no settings are loaded and again with settings but no Microsoft
  // account.
  EXPECT_EQ(upload(png100, "classic"), json({{"error", "请先登录正版账号"}}));
  loadSettings();
  EXPECT_EQ(upload(png100, "classic"), json({{"error", "请先登录正版账号"}}));
  ASSERT_EQ(signIn()["success"], true);
  EXPECT_EQ(upload(png50, "classic"), json({{"error", "文件过小，可能不是有效的皮肤"}}));
  EXPECT_EQ(upload("data:,%%%", "classic")["error"].get<std::string>().rfind("图片解码失败: ", 0), 0u);
  // None of the refused uploads reached the skins endpoint: the size and decode checks run before
  // any request.
  EXPECT_EQ(fakes.count("api.minecraftservices.com", "/minecraft/profile/skins"), 0);
  EXPECT_EQ(upload(png100, "slim"), "ok");
  // A scripted 400 from the service comes back with its status and body in the error text.
  auth.script("skins", 400, R"({"errorMessage":"Could not validate image data"})");
  EXPECT_EQ(upload(png100, "slim"),
            json({{"error", R"(上传失败 (400): {"errorMessage":"Could not validate image data"})"}}));

  // While the service holds the upload, other calls are answered.
  std::promise<void> entered, release;
  std::shared_future<void> released = release.get_future().share();
  // The route holds the upload inside the service: entered signals that the request arrived, and
  // the handler then blocks until release is set.
  fakes.route("api.minecraftservices.com", "/minecraft/profile/skins", [&](const test::FakeRequest&) {
    entered.set_value();
    released.wait();
    test::FakeResponse r;
    r.status = 204;
    return r;
  });
  auto pending = std::async(std::launch::async, [&] { return upload(png100, "classic"); });
  entered.get_future().wait();
  // goGetAccountInfo is answered while the upload still waits, and the pending upload has not
  // finished yet.
  EXPECT_EQ(info()["playerName"], "Notch");
  EXPECT_EQ(pending.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  // Releasing the route lets the 204 through, and the upload then reports "ok".
  release.set_value();
  EXPECT_EQ(pending.get(), "ok");
}

}  // namespace
}  // namespace jev
