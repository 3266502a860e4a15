// The sign-in chain against the fake identity platform, Xbox Live, XSTS and
// game services, over the real HTTP stack.
#include <gtest/gtest.h>

#include "core/auth.h"
#include "core/skin.h"
#include "fakes/auth_fakes.h"
#include "platform/paths.h"
#include "support/test_host.h"

namespace jev {
namespace {

using test::AuthFakes;

// The client id file is written with surrounding spaces and a newline beside the overridden
// program path. AuthFakes serves the sign-in endpoints for that id on the shared fakes.
class AuthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::overrideExecutablePathForTests(dir / "jev-launcher");
    test::spit(dir / kClientIDFile, "  jev-test-client \n");
  }
  test::TempDir dir;
  test::FakeServices fakes;
  AuthFakes auth{fakes, "jev-test-client"};
};

TEST_F(AuthTest, ClientIDComesFromTheFileBesideTheProgram) {
  // The surrounding whitespace is trimmed from the file's content.
  EXPECT_EQ(msaClientID(), "jev-test-client");
  std::remove((dir / kClientIDFile).c_str());
  EXPECT_EQ(msaClientID(), "") << "the test build has no identifier of its own";
}

TEST_F(AuthTest, DeviceCodeReplyAndItsFailures) {
  auto d = RequestDeviceCode();
  ASSERT_TRUE(d) << d.error().message();
  EXPECT_EQ(d->UserCode, AuthFakes::kUserCode);
  EXPECT_EQ(d->DeviceCode, AuthFakes::kDeviceCode);
  EXPECT_EQ(d->VerificationURI, AuthFakes::kVerificationURI);
  EXPECT_EQ(d->ExpiresIn, 900);

  // A status failure, a parse failure and a refused connection each produce their own message
  // prefix; the 400 reply quotes the body in full.
  auth.script("devicecode", 400, R"({"error":"invalid_client"})");
  EXPECT_EQ(RequestDeviceCode().error().message(), R"(设备代码请求返回 400: {"error":"invalid_client"})");
  auth.script("devicecode", 200, "<html>");
  EXPECT_EQ(RequestDeviceCode().error().message().rfind("解析设备代码响应失败: ", 0), 0u);
  fakes.fault("login.microsoftonline.com", test::Fault::Refuse);
  EXPECT_EQ(RequestDeviceCode().error().message().rfind("请求设备代码失败: ", 0), 0u);
}

TEST_F(AuthTest, PollingOutcomes) {
  struct Case {
    // Replies queued ahead of the fake's default success reply.
    std::vector<std::pair<int, std::string>> replies;  // before the default success
    std::string error;                                 // "" = success
  } cases[] = {
      {{{400, R"({"error":"authorization_pending"})"}, {400, R"({"error":"authorization_pending"})"}}, ""},
      {{{400, R"({"error":"expired_token"})"}}, "设备代码已过期，请重试"},
      {{{400, R"({"error":"authorization_declined"})"}}, "用户拒绝了授权"},
      {{{400, R"({"error":"bad_verification_code"})"}}, "令牌轮询失败: bad_verification_code"},
      {{{502, "Bad Gateway"}}, "令牌轮询失败: "},
      {{{200, R"({"access_token": 5})"}}, "解析令牌失败: "},
  };
  for (const Case& c : cases) {
    for (const auto& [status, body] : c.replies) auth.script("token", status, body);
    std::vector<std::string> statuses;
    // The last callback stands in for the sleep and receives the wait in seconds, so no real time
    // passes.
    auto t = PollForToken(
        AuthFakes::kDeviceCode, 5, 900, [&](const std::string& s) { statuses.push_back(s); }, [](int64_t) {});
    if (c.error.empty()) {
      ASSERT_TRUE(t) << t.error().message();
      EXPECT_EQ(t->AccessToken, AuthFakes::kMsAccess);
      EXPECT_EQ(t->RefreshToken, AuthFakes::kMsRefresh);
      // Two pending replies leave two identical status reports before success.
      EXPECT_EQ(statuses, std::vector<std::string>(2, "等待用户在浏览器中完成登录..."));
    } else {
      ASSERT_FALSE(t);
      EXPECT_EQ(t.error().message().substr(0, c.error.size()), c.error);
      // For a 502 the message is exactly the prefix: the body is not appended.
      if (c.error == "令牌轮询失败: ") {
        EXPECT_EQ(t.error().message(), c.error);
      }
    }
  }
}

TEST_F(AuthTest, SlowDownRaisesTheIntervalForLaterPollsAndNetworkFailuresDoNot) {
  // Each slow_down adds 5 s. The waits go 5, then 10 after the first, then 15 after the second.
  // During the third wait one request is cut short, and the pace stays at 15 for the fourth cycle,
  // which succeeds.
  auth.script("token", 400, R"({"error":"slow_down"})");
  auth.script("token", 400, R"({"error":"slow_down"})");
  std::vector<int64_t> waits;
  auto t = PollForToken(AuthFakes::kDeviceCode, 5, 900, {}, [&](int64_t s) {
    waits.push_back(s);
    // The third cycle's request breaks off; polling goes on at the same pace.
    if (waits.size() == 3) fakes.fault("login.microsoftonline.com", test::Fault::CutShort, "/consumers", 1);
  });
  ASSERT_TRUE(t) << t.error().message();
  EXPECT_EQ(waits, (std::vector<int64_t>{5, 10, 15, 15}));
}

// Whatever the server says, polling keeps a sane pace and lifetime: 10^9 s
// would lock sign-in for good, 0 or less would hammer the server, and a
// lifetime of 2^62 s must not overflow into an immediate timeout.
TEST_F(AuthTest, ThePollingPaceStaysWithinBounds) {
  struct Case {
    int64_t interval, expiresIn;
    std::vector<int64_t> waits;
  } cases[] = {
      {1000000000, 900, {60, 60}},
      {0, 900, {1, 1}},
      {-7, 900, {1, 1}},
      {58, int64_t{1} << 62, {58, 60}},
  };
  for (const Case& c : cases) {
    auth.script("token", 400, c.interval == 58 ? R"({"error":"slow_down"})" : R"({"error":"authorization_pending"})");
    std::vector<int64_t> waits;
    auto t = PollForToken(AuthFakes::kDeviceCode, c.interval, c.expiresIn, {}, [&](int64_t s) { waits.push_back(s); });
    ASSERT_TRUE(t) << c.interval << ": " << t.error().message();
    EXPECT_EQ(waits, c.waits) << c.interval;
  }
}

TEST_F(AuthTest, ACancelEndsPollingBeforeTheNextRequest) {
  std::atomic<bool> cancel = false;
  // The sleep callback sets the flag, and the flag is checked before the first token request, so
  // no request is ever made.
  auto t = PollForToken(
      AuthFakes::kDeviceCode, 5, 900, {}, [&](int64_t) { cancel = true; }, &cancel);
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().message(), kSignInCancelled);
  EXPECT_EQ(fakes.count("login.microsoftonline.com", "/consumers/oauth2/v2.0/token"), 0);
}

TEST_F(AuthTest, DeadlinePassedEndsPolling) {
  // A lifetime of 0 has already passed before the first request.
  auto t = PollForToken(AuthFakes::kDeviceCode, 1, 0, {}, [](int64_t) {});
  EXPECT_EQ(t.error().message(), "登录超时，请重试");
  EXPECT_EQ(fakes.count("login.microsoftonline.com", "/consumers/oauth2/v2.0/token"), 0);
}

TEST_F(AuthTest, CompleteChainAndItsRequests) {
  std::vector<std::string> statuses;
  MSAuthResponse ms{AuthFakes::kMsAccess, AuthFakes::kMsRefresh, 3600, "Bearer"};
  auto r = CompleteMicrosoftLogin(ms, [&](const std::string& s) { statuses.push_back(s); });
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->PlayerName, AuthFakes::kProfileName);
  EXPECT_EQ(r->UUID, AuthFakes::kProfileID) << "no hyphens are added";
  EXPECT_EQ(r->AccessToken, "mc-token-1");
  EXPECT_EQ(r->RefreshToken, AuthFakes::kMsRefresh);
  EXPECT_EQ(r->AccountType, "msa");
  EXPECT_EQ(r->ExpiresIn, 86400);
  // The four status reports come in the order the chain runs its steps.
  EXPECT_EQ(statuses, (std::vector<std::string>{"正在认证 Xbox Live...", "正在获取 XSTS 令牌...",
                                                "正在登录 Minecraft...", "正在获取玩家档案..."}));
  for (const auto& req : fakes.requests()) {
    if (req.host == "api.minecraftservices.com" && req.path == "/minecraft/profile") {
      // The profile request carries the game token from the login step as a bearer token.
      EXPECT_EQ(req.header("Authorization"), "Bearer mc-token-1");
    }
  }
}

// Every failure of the four service steps, by its text.
TEST_F(AuthTest, ServiceStepFailures) {
  struct Case {
    const char* endpoint;
    int status;
    std::string body;
    std::string error;  // whole text, or its start when `prefix`
    bool prefix = false;
  } cases[] = {
      {"xbl", 400, "nope", "Xbox Live 认证失败 (400): nope"},
      {"xbl", 200, "[1]", "解析 XBL 响应失败: ", true},
      {"xsts", 401, R"({"XErr":2148916233})",
       "XSTS 授权失败: 该账号没有 Xbox 档案，请先访问 https://www.xbox.com/live 创建"},
      {"xsts", 401, R"({"XErr":2148916227})", "XSTS 授权失败: 该账号已被 Xbox Live 封禁"},
      {"xsts", 401, R"({"XErr":2148916235})", "XSTS 授权失败: 该账号所在地区不支持 Xbox Live"},
      {"xsts", 401, R"({"XErr":2148916236})", "XSTS 授权失败: 需要完成成人验证"},
      {"xsts", 401, R"({"XErr":2148916237})", "XSTS 授权失败: 需要完成成人验证"},
      {"xsts", 401, R"({"XErr":2148916238})", "XSTS 授权失败: 该账号是未成年人账号，需要家长同意"},
      {"xsts", 401, R"({"XErr":2148916239})", "XSTS 授权失败 (XErr=2148916239)"},
      {"xsts", 401, "not json", "XSTS 授权失败 (XErr=0)"},
      {"xsts", 500, "down", "XSTS 授权失败 (500): down"},
      {"xsts", 200, "{", "解析 XSTS 响应失败: ", true},
      {"xsts", 200, R"({"Token":"t","DisplayClaims":{"xui":[]}})", "XSTS 响应缺少 XUI 字段"},
      {"login", 403, "forbidden", "Minecraft 登录失败 (403): forbidden"},
      {"login", 200, R"({"access_token":[]})", "解析 Minecraft 登录响应失败: ", true},
      {"profile", 404, R"({"error":"NOT_FOUND"})", "该账号没有 Minecraft Java 版"},
      {"profile", 429, "slow", "获取档案失败 (429): slow"},
      {"profile", 200, "x", "解析档案失败: ", true},
      // What a profile holds is stored and shown: a service's oddities are refused.
      {"profile", 200, R"({"id":")" + std::string(300 * 1024, 'f') + R"(","name":"Notch"})",
       "获取玩家档案失败: 回复过大（超过 256 KB）"},
      {"profile", 200, R"({"id":")" + std::string(4096, 'f') + R"(","name":"Notch"})", "档案的 id 无效: ", true},
      {"profile", 200, R"({"id":"069a79f4-44e9-4726-a5be-fca90e38aaf5","name":"Notch"})", "档案的 id 无效: ", true},
      {"profile", 200, R"({"id":"069a79f444e94726a5befca90e38aaf5","name":"Xiao Ming!"})",
       "档案的玩家名无效: Xiao Ming!"},
      {"profile", 200, R"({"id":"069a79f444e94726a5befca90e38aaf5","name":"Notch\nforged"})",
       "档案的玩家名无效: Notch\nforged"},
      {"login", 500, std::string(100 * 1024, 'e'), "Minecraft 登录失败 (500): " + std::string(300, 'e') + "…（已截断 ",
       true},
  };
  MSAuthResponse ms{AuthFakes::kMsAccess, AuthFakes::kMsRefresh, 3600, "Bearer"};
  for (const Case& c : cases) {
    // One endpoint is scripted to fail per case; the other steps keep their default success
    // replies.
    auth.script(c.endpoint, c.status, c.body);
    std::vector<std::string> statuses;
    auto r = CompleteMicrosoftLogin(ms, [&](const std::string& s) { statuses.push_back(s); });
    ASSERT_FALSE(r) << c.endpoint << " " << c.body;
    if (c.prefix) {
      EXPECT_EQ(r.error().message().rfind(c.error, 0), 0u) << r.error().message();
    } else {
      EXPECT_EQ(r.error().message(), c.error);
    }
    // The missing-XUI failure surfaces only after the next step's status has already been
    // reported.
    if (c.error == "XSTS 响应缺少 XUI 字段") {
      EXPECT_EQ(statuses.back(), "正在登录 Minecraft...");
    }
  }
}

TEST_F(AuthTest, TransportFailuresOfEachStep) {
  struct Case {
    const char* host;
    std::string prefix;
  } cases[] = {
      {"user.auth.xboxlive.com", "Xbox Live 认证请求失败: "},
      {"xsts.auth.xboxlive.com", "XSTS 授权请求失败: "},
      {"api.minecraftservices.com", "Minecraft 登录请求失败: "},
  };
  MSAuthResponse ms{AuthFakes::kMsAccess, AuthFakes::kMsRefresh, 3600, "Bearer"};
  // Faults are cleared after each case so only one host is faulted at a time. The profile-only
  // fault is then checked through GetMinecraftProfile directly.
  for (const Case& c : cases) {
    fakes.fault(c.host, test::Fault::CutShort);
    auto r = CompleteMicrosoftLogin(ms, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message().rfind(c.prefix, 0), 0u) << r.error().message();
    fakes.clearFaults();
  }
  fakes.fault("api.minecraftservices.com", test::Fault::CutShort, "/minecraft/profile");
  EXPECT_EQ(GetMinecraftProfile("mc-token-1").error().message().rfind("获取玩家档案失败: ", 0), 0u);
}

TEST_F(AuthTest, RenewalOnlyWhenEndedOrEndingSoon) {
  const int64_t now = 1'800'000'000;
  StoredSignIn fresh{"msa", "Notch", AuthFakes::kProfileID, "mc-old", AuthFakes::kMsRefresh, now + 3600};
  // An hour left is outside the margin: the call returns false and leaves the token as it was.
  auto r = RenewIfExpired(fresh, now);
  ASSERT_TRUE(r);
  EXPECT_FALSE(*r);
  EXPECT_EQ(fresh.AccessToken, "mc-old");

  StoredSignIn offline{"offline", "Steve", "", "", "", 0};
  EXPECT_FALSE(SignInExpired(offline, now));

  // 299 s left, an expiry in the past and an expiry of 0 are all renewed. The renewal brings a
  // fresh token, the renewed refresh token and an expiry of now + 86400.
  for (int64_t expireAt : {now + 299, now - 10, int64_t{0}}) {
    StoredSignIn s{"msa", "OldName", AuthFakes::kProfileID, "mc-old", AuthFakes::kMsRefresh, expireAt};
    auto renewed = RenewIfExpired(s, now);
    ASSERT_TRUE(renewed) << renewed.error().message();
    EXPECT_TRUE(*renewed);
    EXPECT_EQ(s.AccessToken.rfind("mc-token-", 0), 0u);
    EXPECT_EQ(s.RefreshToken, "ms-refresh-token-renewed");
    EXPECT_EQ(s.PlayerName, AuthFakes::kProfileName);
    EXPECT_EQ(s.TokenExpireAt, now + 86400);
  }

  // The fake rejects this refresh token, so renewal fails with 400 invalid_grant.
  StoredSignIn revoked{"msa", "Notch", AuthFakes::kProfileID, "mc-old", "revoked", now - 1};
  auto failed = RenewIfExpired(revoked, now);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "刷新令牌失败 (400): invalid_grant");
  EXPECT_EQ(revoked.AccessToken, "mc-old") << "a failed renewal changes nothing";
}

TEST_F(AuthTest, SkinUploadMultipartAndReplies) {
  // An 8-byte header followed by 200 zero bytes; the test checks only that it is uploaded byte for
  // byte.
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(200, '\0');
  ASSERT_TRUE(UploadSkin("mc-token-9", "Slim", png));
  std::vector<test::FormField> parts;
  for (const auto& req : fakes.requests())
    if (req.path == "/minecraft/profile/skins") {
      parts = test::parseMultipart(req);
      EXPECT_EQ(req.header("Authorization"), "Bearer mc-token-9");
    }
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].name, "variant");
  // The variant "Slim", with a capital, is sent as classic.
  EXPECT_EQ(parts[0].data, "classic") << "only exact \"slim\" is slim";
  EXPECT_EQ(parts[1].name, "file");
  EXPECT_EQ(parts[1].fileName, "skin.png");
  EXPECT_EQ(parts[1].contentType, "application/octet-stream");
  EXPECT_EQ(parts[1].data, png);

  struct Case {
    int status;
    std::string body;
    std::string error;  // "" = success
  } cases[] = {{204, "", ""},
               {400, R"({"errorMessage":"bad image"})", R"(上传失败 (400): {"errorMessage":"bad image"})"},
               {401, "", "上传失败 (401): "}};
  for (const Case& c : cases) {
    auth.script("skins", c.status, c.body);
    Status s = UploadSkin("mc-token-9", "slim", png);
    if (c.error.empty()) {
      EXPECT_TRUE(s) << s.error().message();
    } else {
      EXPECT_EQ(s.error().message(), c.error);
    }
  }
  // An empty token is refused with its own message.
  EXPECT_EQ(UploadSkin("", "slim", png).error().message(), "未登录正版账号");
  fakes.fault("api.minecraftservices.com", test::Fault::Refuse);
  // A refused connection gives the upload-request error prefix.
  EXPECT_EQ(UploadSkin("mc-token-9", "slim", png).error().message().rfind("上传请求失败: ", 0), 0u);
}

}  // namespace
}  // namespace jev
