// A launch with a stored Microsoft sign-in whose token has ended: renewed
// through the refresh token before the game starts, or, when renewal fails,
// the game starts anyway and the page is told to sign in again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>

#include "core/auth.h"
#include "core/settings.h"
#include "fakes/auth_fakes.h"
#include "platform/paths.h"
#include "support/game_world.h"
#include "support/scoped_env.h"
#include "support/test_host.h"
#include "support/world_suite.h"
#include "ui/app_state.h"
#include "ui/bindings.h"
#include "ui/bridge.h"

namespace jev {
namespace {

using nlohmann::json;
using test::AuthFakes;

// The script pushed when the job named "account-launch" finishes; launch() looks for this exact
// text, so the "job" field in its config must keep that name.
const char* kDone = R"(window.onDone && window.onDone("account-launch"))";

// Wall-clock seconds since the epoch, the same unit as Settings::TokenExpireAt, so expiry offsets
// such as +120 or +86400 can be added directly.
int64_t unixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Each test starts from a stored Microsoft sign-in whose token ends 120 s from now, so every
// launch has to go through the renewal path first.
class AccountLaunch : public test::WorldSuite {
 protected:
  static void SetUpTestSuite() { openWorld({"1.20.1"}); }

  // Returns early when the world suite is skipped. The client id file is written beside the
  // overridden program path, and AuthFakes is given the same id, so the launcher and the fake
  // identity service agree on it.
  void SetUp() override {
    WorldSuite::SetUp();
    if (IsSkipped()) return;
    platform::overrideExecutablePathForTests(dir / "jev-launcher");
    test::setEnv("XDG_DATA_HOME", dir / "xdg");
    test::spit(dir / kClientIDFile, "jev-test-client\n");
    auth = std::make_unique<AuthFakes>(*fakes_, "jev-test-client");
    registerBindings(host);
    setBridgeHost(&host);
    AppState& st = appState();
    // The shared app state is swapped under its mutex because the registered bindings read the
    // same versions and settings.
    std::lock_guard lock(st.mu);
    st.versions = std::make_shared<std::vector<VersionEntry>>(world_->entries());
    Settings s = DefaultSettings();
    s.AccountType = "msa";
    s.PlayerName = "OldName";
    s.UUID = AuthFakes::kProfileID;
    s.AccessToken = "mc-token-stale";
    s.RefreshToken = AuthFakes::kMsRefresh;
    s.TokenExpireAt = unixNow() + 120;  // within the five-minute margin
    st.settings = std::make_shared<Settings>(s);
  }
  // The bridge host is detached first so nothing is pushed into a host being destroyed; then
  // versions are emptied and settings dropped so the next test finds neither.
  void TearDown() override {
    setBridgeHost(nullptr);
    AppState& st = appState();
    std::lock_guard lock(st.mu);
    st.versions = std::make_shared<std::vector<VersionEntry>>();
    st.settings.reset();
  }

  // Launches as the page does with the account it read, and waits for the game.
  std::vector<std::string> launch(test::FakeGameRun& run) {
    // The config carries the stale token and old name as the page read them; after a successful
    // renewal the game must get the renewed values instead.
    const std::string game = dir / "game";
    json cfg = {{"version", "1.20.1"},
                {"loader", "Vanilla"},
                {"player", "OldName"},
                {"gameDir", game},
                {"isolate", false},
                {"uuid", AuthFakes::kProfileID},
                {"accessToken", "mc-token-stale"},
                {"accountType", "msa"},
                {"job", "account-launch"}};
    // Only scripts pushed after this point count, so a kDone left by an earlier launch in the same
    // test cannot satisfy the wait.
    size_t before = host.scripts().size();
    EXPECT_EQ(host.call("goStartGame", json::array({cfg.dump()}).dump()), R"("ok")");
    EXPECT_TRUE(
        host.waitFor([&](const auto& s) { return std::find(s.begin() + before, s.end(), kDone) != s.end(); }, 240));
    EXPECT_TRUE(test::waitForFakeGame(game, run));
    // Waiting for the game to exit and then draining lets every script of this run arrive before
    // the slice is copied.
    EXPECT_TRUE(host.waitForGameExit(before));
    host.drain();
    auto all = host.scripts();
    return std::vector<std::string>(all.begin() + before, all.end());
  }

  test::TempDir dir;
  std::unique_ptr<AuthFakes> auth;
  test::TestHost host;
};

TEST_F(AccountLaunch, ExpiringTokenIsRenewedAndTheNewOneLaunches) {
  test::FakeGameRun run;
  auto scripts = launch(run);
  EXPECT_EQ(run.argAfter("--accessToken"), "mc-token-1");
  EXPECT_EQ(run.argAfter("--username"), AuthFakes::kProfileName);
  EXPECT_EQ(run.argAfter("--uuid"), AuthFakes::kProfileID);
  EXPECT_EQ(run.argAfter("--userType"), "msa");

  // The saved sign-in must hold the renewed access and refresh tokens from the fake services.
  Settings saved = LoadSettings();
  EXPECT_EQ(saved.AccessToken, "mc-token-1");
  EXPECT_EQ(saved.RefreshToken, "ms-refresh-token-renewed");
  // The fake login gives an 86400 s lifetime; 600 s of slack covers the time between renewal and
  // this check.
  EXPECT_GE(saved.TokenExpireAt, unixNow() + 86400 - 600);
  // The in-memory settings must equal the file, so the renewal updated both.
  EXPECT_EQ(*appSettings(), saved);
  for (const auto& s : scripts) EXPECT_EQ(s.find("onSignInExpired"), std::string::npos);
  EXPECT_NE(std::find(scripts.begin(), scripts.end(), "window.onLog && window.onLog(\"[登录] 令牌已续期: Notch\")"),
            scripts.end());

  // The next launch finds the token fresh and asks nobody.
  fakes_->clearLog();
  test::FakeGameRun second;
  std::remove((dir / "game/fake-game-output.txt").c_str());
  launch(second);
  EXPECT_EQ(second.argAfter("--accessToken"), "mc-token-1");
  // With about a day left on the renewed token, the second launch is outside the renewal margin
  // and makes no token request.
  EXPECT_EQ(fakes_->count("login.microsoftonline.com", "/consumers/oauth2/v2.0/token"), 0);
}

TEST_F(AccountLaunch, FailedRenewalStillLaunchesAndTellsThePage) {
  // The fake now accepts only another refresh token, so the stored one is answered with 400
  // invalid_grant.
  auth->setRefreshToken("some-other-token");  // the stored one was revoked
  test::FakeGameRun run;
  auto scripts = launch(run);
  EXPECT_EQ(run.argAfter("--accessToken"), "mc-token-stale");
  EXPECT_EQ(run.argAfter("--username"), "OldName");
  const std::string notice = "window.onSignInExpired && window.onSignInExpired(";
  // rfind(notice, 0) == 0 is a prefix test: it matches the pushed call whatever its argument.
  auto it = std::find_if(scripts.begin(), scripts.end(), [&](const std::string& s) { return s.rfind(notice, 0) == 0; });
  ASSERT_NE(it, scripts.end());
  EXPECT_NE(it->find("请重新登录"), std::string::npos);
  EXPECT_NE(std::find(scripts.begin(), scripts.end(),
                      "window.onLog && window.onLog(\"[登录] 令牌续期失败，继续启动（多人游戏可能无法登录）: "
                      "刷新令牌失败 (400): invalid_grant\")"),
            scripts.end());
  // The in-memory settings also keep the stale token and are not overwritten by the failed
  // renewal.
  EXPECT_EQ(appSettings()->AccessToken, "mc-token-stale") << "the stored account is left as it was";
}

}  // namespace
}  // namespace jev
