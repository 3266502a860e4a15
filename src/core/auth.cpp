/*
 * Signs a player in with a Microsoft account through the device-code flow and renews a stored
 * sign-in. RequestDeviceCode gives the code the player enters, and PollForToken then waits for the
 * Microsoft token. CompleteMicrosoftLogin then runs Xbox Live authentication, XSTS authorization,
 * the Minecraft login and the profile fetch in that order, each step using the token of the one
 * before. RenewIfExpired repeats that chain from a refresh token when a stored "msa" sign-in is
 * near its end. Every reply body is capped in size and read through Reader, which keeps the first
 * problem it meets as the reply's error.
 */
#include "core/auth.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "core/fs.h"
#include "core/http.h"
#include "core/json_fields.h"
#include "core/settings.h"
#include "core/url_query.h"
#include "base/text.h"

#ifndef JEV_MSA_CLIENT_ID
#define JEV_MSA_CLIENT_ID ""
#endif

namespace jev {
namespace {

using nlohmann::json;

std::string formBody(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  // Fields are joined in the order given, with both the key and the value escaped. For example,
  // {{"a", "1"}, {"b", "2"}} gives "a=1&b=2".
  for (const auto& [k, v] : fields) out += (out.empty() ? "" : "&") + queryEscape(k) + "=" + queryEscape(v);
  return out;
}

// Sign-in replies are a few kilobytes of tokens; nothing larger is read.
constexpr int64_t kSignInReplyBytes = 256 * 1024;
// How much of an error reply's body an error text carries.
constexpr size_t kErrorBodyShown = 300;

HttpRequest formPost(const std::string& url, const std::vector<std::pair<std::string, std::string>>& fields) {
  HttpRequest req;
  req.maxBody = kSignInReplyBytes;
  req.method = "POST";
  req.url = url;
  req.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  req.body = formBody(fields);
  return req;
}

HttpRequest jsonPost(const std::string& url, const json& body) {
  HttpRequest req;
  req.maxBody = kSignInReplyBytes;
  req.method = "POST";
  req.url = url;
  req.headers = {{"Content-Type", "application/json"}};
  req.body = body.dump();
  return req;
}

// Reads the members of a reply; absent or null members stay empty, a member
// of the wrong type fails the whole reply.
class Reader {
 public:
  // A body that fails to parse or is not an object sets the error at once. Every later read then
  // finds the error already set and adds nothing.
  explicit Reader(const std::string& body) {
    try {
      j_ = json::parse(body);
      if (!j_.is_object()) error_ = "应为 JSON 对象";
    } catch (const json::exception& e) {
      error_ = e.what();
    }
  }
  void text(const char* key, std::string& out) { keep(readField(j_, key, out)); }
  void number(const char* key, int64_t& out) { keep(readField(j_, key, out)); }
  // After any error, this returns nullptr, so callers skip nested checks on a reply that is
  // already failed.
  const json* find(const char* key) const { return error_.empty() ? fieldValue(j_, key) : nullptr; }
  void fail(const char* key, const char* kind) {
    if (error_.empty()) error_ = strfmt("%s 应为%s", key, kind);
  }
  void keep(const Status& st) {
    // Only the first failure is kept, so the reported error names the first bad member.
    if (error_.empty() && !st) error_ = st.error().message();
  }
  // The reply's error, wrapped in `context`, or none.
  std::optional<Error> error(const char* context) const {
    if (error_.empty()) return std::nullopt;
    return Error::wrap(context, Error(error_));
  }

 private:
  json j_;
  std::string error_;
};

Result<XBLResponse> parseXbl(const std::string& body, const char* context) {
  XBLResponse r;
  Reader rd(body);
  rd.text("Token", r.Token);
  if (const json* claims = rd.find("DisplayClaims")) {
    // DisplayClaims must be an object, and its xui, when present and not null, must be an array.
    // Each xui entry adds one string, empty when it has no string uhs, so positions in XuiUhs
    // follow the reply.
    const json* xui = claims->is_object() && claims->contains("xui") ? &(*claims)["xui"] : nullptr;
    if (!claims->is_object() || (xui && !xui->is_null() && !xui->is_array())) {
      rd.fail("DisplayClaims", "含 xui 列表的对象");
    } else if (xui && xui->is_array()) {
      for (const json& e : *xui) {
        std::string uhs;
        if (e.is_object() && e.contains("uhs") && e["uhs"].is_string()) uhs = e["uhs"].get<std::string>();
        r.XuiUhs.push_back(uhs);
      }
    }
  }
  if (auto e = rd.error(context)) return *e;
  return r;
}

// Sends `req`; the transport error wrapped in `failContext`.
Result<HttpResponse> send(const HttpRequest& req, const char* failContext) {
  auto r = httpDo(req);
  if (!r) return Error::wrap(failContext, r.error());
  return std::move(*r);
}

// An error reply's body is the service's to choose: only its start is kept.
std::string codeAndBody(const char* prefix, const HttpResponse& r) {
  // The body is clipped to kErrorBodyShown characters so that a large or hostile reply cannot
  // flood the error text.
  return strfmt("%s (%ld): %s", prefix, r.status, clipText(r.body, kErrorBodyShown).c_str());
}

}  // namespace

const std::map<int64_t, std::string>& xstsErrors() {
  // The table is a function-local static, built once on the first call and shared afterwards.
  static const std::map<int64_t, std::string> table = {
      {2148916227, "该账号已被 Xbox Live 封禁"},
      {2148916233, std::string("该账号没有 Xbox 档案，请先访问 ") + kXboxHomePage + " 创建"},
      {2148916235, "该账号所在地区不支持 Xbox Live"},
      {2148916236, "需要完成成人验证"},
      {2148916237, "需要完成成人验证"},
      {2148916238, "该账号是未成年人账号，需要家长同意"},
  };
  return table;
}

std::string msaClientID() {
  if (auto text = readFile(joinPath(exeDir(), kClientIDFile))) {
    // Only the first line of the file is used, trimmed of spaces, tabs and CR. For example, "  abc
    // \r\n" gives "abc". A missing file or an all-blank line falls back to JEV_MSA_CLIENT_ID.
    std::string line = text->substr(0, text->find('\n'));
    const char* ws = " \t\r";
    size_t b = line.find_first_not_of(ws);
    if (b != std::string::npos) return line.substr(b, line.find_last_not_of(ws) - b + 1);
  }
  return JEV_MSA_CLIENT_ID;
}

Result<DeviceCodeResponse> RequestDeviceCode() {
  auto r = send(formPost(std::string(kMicrosoftLoginBase) + "/consumers/oauth2/v2.0/devicecode",
                         {{"client_id", msaClientID()}, {"scope", kSignInScope}}),
                "请求设备代码失败");
  if (!r) return r.error();
  if (r->status != 200)
    return Error(strfmt("设备代码请求返回 %ld: %s", r->status, clipText(r->body, kErrorBodyShown).c_str()));
  DeviceCodeResponse d;
  Reader rd(r->body);
  rd.text("user_code", d.UserCode);
  rd.text("device_code", d.DeviceCode);
  rd.text("verification_uri", d.VerificationURI);
  rd.number("expires_in", d.ExpiresIn);
  rd.number("interval", d.Interval);
  rd.text("message", d.Message);
  if (auto e = rd.error("解析设备代码响应失败")) return *e;
  return d;
}

namespace {

Result<MSAuthResponse> parseMsToken(const std::string& body) {
  MSAuthResponse t;
  Reader rd(body);
  rd.text("access_token", t.AccessToken);
  rd.text("refresh_token", t.RefreshToken);
  rd.number("expires_in", t.ExpiresIn);
  rd.text("token_type", t.TokenType);
  if (auto e = rd.error("解析令牌失败")) return *e;
  return t;
}

}  // namespace

Result<MSAuthResponse> PollForToken(const std::string& deviceCode, int64_t interval, int64_t expiresIn,
                                    const StatusFunc& onStatus, const std::function<void(int64_t)>& sleep,
                                    const std::atomic<bool>* cancel) {
  using Clock = std::chrono::steady_clock;
  auto cancelled = [&] { return cancel && cancel->load(); };
  // The interval is clamped before the first wait. The lifetime is also clamped, so an expiresIn
  // of 0 or less sets the deadline to now, the loop never runs, and the result is the timeout
  // error.
  interval = std::clamp(interval, kPollIntervalMin, kPollIntervalMax);
  const auto deadline = Clock::now() + std::chrono::seconds(std::clamp<int64_t>(expiresIn, 0, kPollLifetimeMax));
  const std::string url = std::string(kMicrosoftLoginBase) + "/consumers/oauth2/v2.0/token";
  while (Clock::now() < deadline) {
    // An injected sleep runs to its end, so with it a cancel is seen only after each full wait.
    if (sleep) {
      sleep(interval);
    } else {
      // Waited in short steps, so a cancel is seen at once.
      const auto until = Clock::now() + std::chrono::seconds(interval);
      while (Clock::now() < until && !cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (cancelled()) return Error(kSignInCancelled);
    auto r = httpDo(formPost(url, {{"client_id", msaClientID()},
                                   {"grant_type", "urn:ietf:params:oauth:grant-type:device_code"},
                                   {"device_code", deviceCode}}));
    // A transport failure is not final: the loop waits out another interval and polls again until
    // the deadline.
    if (!r) continue;  // the next cycle tries again
    if (r->status == 200) return parseMsToken(r->body);
    std::string code;
    // A body without a string "error" leaves code empty, which ends polling through the final
    // else.
    Reader(r->body).text("error", code);
    if (code == "authorization_pending") {
      if (onStatus) onStatus("等待用户在浏览器中完成登录...");
    } else if (code == "slow_down") {
      // Each slow_down adds five seconds, capped at kPollIntervalMax. For example, an interval of
      // 5 becomes 10.
      interval = std::min(interval + 5, kPollIntervalMax);
    } else if (code == "expired_token") {
      return Error("设备代码已过期，请重试");
    } else if (code == "authorization_declined") {
      return Error("用户拒绝了授权");
    } else {
      return Error("令牌轮询失败: " + code);
    }
  }
  return Error("登录超时，请重试");
}

Result<XBLResponse> AuthenticateXBL(const std::string& msAccessToken) {
  json body = {
      {"Properties", {{"AuthMethod", "RPS"}, {"SiteName", kXboxUserAuthHost}, {"RpsTicket", "d=" + msAccessToken}}},
      {"RelyingParty", kXboxLiveRelyingParty},
      {"TokenType", "JWT"}};
  auto r = send(jsonPost(std::string("https://") + kXboxUserAuthHost + "/user/authenticate", body),
                "Xbox Live 认证请求失败");
  if (!r) return r.error();
  if (r->status != 200) return Error(codeAndBody("Xbox Live 认证失败", *r));
  return parseXbl(r->body, "解析 XBL 响应失败");
}

Result<XSTSResponse> AuthorizeXSTS(const std::string& xblToken) {
  json body = {{"Properties", {{"SandboxId", "RETAIL"}, {"UserTokens", json::array({xblToken})}}},
               {"RelyingParty", kMinecraftRelyingParty},
               {"TokenType", "JWT"}};
  auto r = send(jsonPost(std::string("https://") + kXstsHost + "/xsts/authorize", body), "XSTS 授权请求失败");
  if (!r) return r.error();
  // A 401 carries an XErr code. The body is parsed without exceptions, and a missing or
  // non-integer XErr stays 0, which is not in the table and is reported as XErr=0.
  if (r->status == 401) {
    int64_t xerr = 0;
    // XErr codes exceed 32 bits; a code written as unsigned still fits.
    json j = json::parse(r->body, nullptr, false);
    if (j.is_object() && j.contains("XErr") && j["XErr"].is_number_integer()) xerr = j["XErr"].get<int64_t>();
    auto known = xstsErrors().find(xerr);
    if (known != xstsErrors().end()) return Error("XSTS 授权失败: " + known->second);
    return Error(strfmt("XSTS 授权失败 (XErr=%lld)", static_cast<long long>(xerr)));
  }
  if (r->status != 200) return Error(codeAndBody("XSTS 授权失败", *r));
  return parseXbl(r->body, "解析 XSTS 响应失败");
}

Result<MCLoginResponse> LoginWithXbox(const std::string& uhs, const std::string& xstsToken) {
  json body = {{"identityToken", "XBL3.0 x=" + uhs + ";" + xstsToken}};
  auto r = send(jsonPost(std::string(kMinecraftServicesBase) + "/authentication/login_with_xbox", body),
                "Minecraft 登录请求失败");
  if (!r) return r.error();
  if (r->status != 200) return Error(codeAndBody("Minecraft 登录失败", *r));
  MCLoginResponse m;
  Reader rd(r->body);
  rd.text("username", m.Username);
  rd.text("access_token", m.AccessToken);
  rd.text("token_type", m.TokenType);
  rd.number("expires_in", m.ExpiresIn);
  if (auto e = rd.error("解析 Minecraft 登录响应失败")) return *e;
  return m;
}

Result<MCProfileResponse> GetMinecraftProfile(const std::string& accessToken) {
  HttpRequest req;
  req.url = std::string(kMinecraftServicesBase) + "/minecraft/profile";
  req.headers = {{"Authorization", "Bearer " + accessToken}};
  req.maxBody = kSignInReplyBytes;
  auto r = send(req, "获取玩家档案失败");
  if (!r) return r.error();
  if (r->status == 404) return Error("该账号没有 Minecraft Java 版");
  if (r->status != 200) return Error(codeAndBody("获取档案失败", *r));
  MCProfileResponse p;
  Reader rd(r->body);
  rd.text("id", p.ID);
  rd.text("name", p.Name);
  if (auto e = rd.error("解析档案失败")) return *e;
  // Both are stored and shown: only what a real profile holds is taken.
  if (p.ID.size() != 32 ||
      !std::all_of(p.ID.begin(), p.ID.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
    return Error("档案的 id 无效: " + clipText(p.ID, 64));
  if (p.Name.empty() || p.Name.size() > 16 || !std::all_of(p.Name.begin(), p.Name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
      }))
    return Error("档案的玩家名无效: " + clipText(p.Name, 64));
  return p;
}

Result<MicrosoftLoginResult> CompleteMicrosoftLogin(const MSAuthResponse& msToken, const StatusFunc& onStatus) {
  auto status = [&](const char* s) {
    if (onStatus) onStatus(s);
  };
  status("正在认证 Xbox Live...");
  auto xbl = AuthenticateXBL(msToken.AccessToken);
  if (!xbl) return xbl.error();
  status("正在获取 XSTS 令牌...");
  auto xsts = AuthorizeXSTS(xbl->Token);
  if (!xsts) return xsts.error();
  status("正在登录 Minecraft...");
  // Only the first uhs is used, and an empty list is refused here, since LoginWithXbox needs one
  // to build the identity token.
  if (xsts->XuiUhs.empty()) return Error("XSTS 响应缺少 XUI 字段");
  auto mc = LoginWithXbox(xsts->XuiUhs.front(), xsts->Token);
  if (!mc) return mc.error();
  status("正在获取玩家档案...");
  auto profile = GetMinecraftProfile(mc->AccessToken);
  if (!profile) return profile.error();
  // The refresh token passes through from msToken unchanged, and ExpiresIn stays a relative number
  // of seconds. RenewIfExpired turns it into an end time.
  return MicrosoftLoginResult{profile->Name, profile->ID, mc->AccessToken, msToken.RefreshToken, "msa", mc->ExpiresIn};
}

Result<MSAuthResponse> RefreshMicrosoftToken(const std::string& refreshToken) {
  auto r =
      send(formPost(std::string(kMicrosoftLoginBase) + "/consumers/oauth2/v2.0/token", {{"client_id", msaClientID()},
                                                                                        {"grant_type", "refresh_token"},
                                                                                        {"refresh_token", refreshToken},
                                                                                        {"scope", kSignInScope}}),
           "刷新令牌请求失败");
  if (!r) return r.error();
  if (r->status != 200) {
    std::string code;
    Reader(r->body).text("error", code);
    // The error text carries the status and the reply's error code but none of the body.
    return Error(strfmt("刷新令牌失败 (%ld): %s", r->status, code.c_str()));
  }
  return parseMsToken(r->body);
}

bool SignInExpired(const StoredSignIn& s, int64_t now) {
  // Only "msa" sign-ins ever expire here. A TokenExpireAt of 0 (unknown) counts as expired for any
  // now that is not negative, so such a sign-in is renewed on every call.
  return s.AccountType == "msa" && s.TokenExpireAt - kRenewMarginSeconds <= now;
}

Result<bool> RenewIfExpired(StoredSignIn& s, int64_t now) {
  // false means nothing was needed, and true means `s` was replaced. `s` is changed only after the
  // whole chain succeeds, so a failure leaves it as it was.
  if (!SignInExpired(s, now)) return false;
  if (s.RefreshToken.empty()) return Error("没有可用的刷新令牌");
  if (msaClientID().empty()) return Error("此版本未配置微软登录的客户端标识");
  auto ms = RefreshMicrosoftToken(s.RefreshToken);
  if (!ms) return ms.error();
  // The platform may keep the old refresh token valid and send none.
  if (ms->RefreshToken.empty()) ms->RefreshToken = s.RefreshToken;
  auto done = CompleteMicrosoftLogin(*ms, {});
  if (!done) return done.error();
  s.PlayerName = done->PlayerName;
  s.UUID = done->UUID;
  s.AccessToken = done->AccessToken;
  s.RefreshToken = done->RefreshToken;
  // A positive lifetime becomes an end time; for example, now 1000 and ExpiresIn 86400 give 87400.
  // Otherwise the end time is 0, which SignInExpired treats as expired.
  s.TokenExpireAt = done->ExpiresIn > 0 ? now + done->ExpiresIn : 0;
  return true;
}

}  // namespace jev
