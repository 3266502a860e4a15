/*
 * Fake sign-in endpoints for tests. Each route registered in the constructor goes through handle,
 * which first pops a reply queued by script and otherwise lets answer check the request and reply.
 * All mutable state (queues, approval, polling numbers, refresh token, issued game tokens) sits
 * behind mu_, which each method takes on its own, so a test may script from another thread while
 * requests arrive.
 */
#include "fakes/auth_fakes.h"

#include <nlohmann/json.hpp>

namespace jev::test {
namespace {

using nlohmann::json;

FakeResponse reply(int status, std::string body) {
  FakeResponse r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

// The 400 body names the failed check in "why", so a test can tell which part of a malformed
// request was refused.
FakeResponse bad(const std::string& why) { return reply(400, json{{"error", "bad_request"}, {"why", why}}.dump()); }

json parseBody(const FakeRequest& req) { return json::parse(req.body, nullptr, false); }

// Accepts only Authorization headers starting with "Bearer mc-token-", the prefix of every token
// the login branch issues.
bool isGameToken(const std::string& bearer) { return bearer.rfind("Bearer mc-token-", 0) == 0; }

}  // namespace

// Walks the body from one "--boundary" delimiter to the next. A delimiter followed by "--" ends
// the body, and a part whose header end or following delimiter cannot be found stops the walk,
// keeping the parts read so far.
std::vector<FormField> parseMultipart(const FakeRequest& req) {
  std::vector<FormField> out;
  std::string type = req.header("Content-Type");
  size_t b = type.find("boundary=");
  if (type.rfind("multipart/form-data", 0) != 0 || b == std::string::npos) return out;
  // Takes the text after "boundary=" (9 characters) and strips surrounding quotes, so
  // boundary="xyz" gives xyz.
  std::string boundary = type.substr(b + 9);
  if (!boundary.empty() && boundary.front() == '"') boundary = boundary.substr(1, boundary.size() - 2);
  const std::string delim = "--" + boundary;
  size_t pos = req.body.find(delim);
  while (pos != std::string::npos) {
    pos += delim.size();
    if (req.body.compare(pos, 2, "--") == 0) break;
    pos += 2;  // CRLF
    size_t headEnd = req.body.find("\r\n\r\n", pos);
    size_t next = req.body.find("\r\n" + delim, headEnd);
    if (headEnd == std::string::npos || next == std::string::npos) break;
    FormField f;
    std::string head = req.body.substr(pos, headEnd - pos);
    auto quoted = [&](const std::string& key) {
      size_t k = head.find(key + "=\"");
      if (k == std::string::npos) return std::string();
      k += key.size() + 2;
      return head.substr(k, head.find('"', k) - k);
    };
    f.name = quoted("name");
    f.fileName = quoted("filename");
    // The part's type runs from after "Content-Type: " (14 characters) to the end of its line, or
    // to the end of the headers when it is the last header line.
    if (size_t t = head.find("Content-Type: "); t != std::string::npos)
      f.contentType = head.substr(
          t + 14, head.find("\r\n", t) == std::string::npos ? std::string::npos : head.find("\r\n", t) - t - 14);
    // The data is everything between the blank line after the headers and the CRLF before the next
    // delimiter, so binary bytes are kept unchanged.
    f.data = req.body.substr(headEnd + 4, next - headEnd - 4);
    out.push_back(f);
    pos = next + 2;
  }
  return out;
}

// Each handler calls through this, so the object must outlive any request the routes on fakes can
// still receive.
AuthFakes::AuthFakes(FakeServices& fakes, std::string clientID) : clientID_(std::move(clientID)) {
  const std::vector<std::pair<std::string, std::pair<std::string, std::string>>> routes = {
      {"devicecode", {"login.microsoftonline.com", "/consumers/oauth2/v2.0/devicecode"}},
      {"token", {"login.microsoftonline.com", "/consumers/oauth2/v2.0/token"}},
      {"xbl", {"user.auth.xboxlive.com", "/user/authenticate"}},
      {"xsts", {"xsts.auth.xboxlive.com", "/xsts/authorize"}},
      {"login", {"api.minecraftservices.com", "/authentication/login_with_xbox"}},
      {"profile", {"api.minecraftservices.com", "/minecraft/profile"}},
      {"skins", {"api.minecraftservices.com", "/minecraft/profile/skins"}},
  };
  for (const auto& [endpoint, where] : routes) {
    std::string name = endpoint;
    fakes.route(where.first, where.second, [this, name](const FakeRequest& r) { return handle(name, r); });
  }
  // For end-to-end tests: the user finishing in the browser.
  fakes.route("login.microsoftonline.com", "/fake/approve", [this](const FakeRequest&) {
    approve();
    return reply(200, "{}");
  });
}

// Replies queue per endpoint and are used first in, first out, one per request, before the request
// is checked at all.
void AuthFakes::script(const std::string& endpoint, int status, std::string body) {
  std::lock_guard lock(mu_);
  scripted_[endpoint].push_back(reply(status, std::move(body)));
}

void AuthFakes::setApproved(bool approved) {
  std::lock_guard lock(mu_);
  approved_ = approved;
}

void AuthFakes::setPolling(int intervalSeconds, int expiresInSeconds) {
  std::lock_guard lock(mu_);
  interval_ = intervalSeconds;
  expiresIn_ = expiresInSeconds;
}

void AuthFakes::setRefreshToken(const std::string& token) {
  std::lock_guard lock(mu_);
  refreshToken_ = token;
}

std::vector<std::string> AuthFakes::gameTokens() {
  std::lock_guard lock(mu_);
  return gameTokens_;
}

// The lock is released before answer runs, because answer takes the same non-recursive mutex.
FakeResponse AuthFakes::handle(const std::string& endpoint, const FakeRequest& req) {
  // The token endpoint serves two grants; scripts address them apart.
  std::string key = endpoint == "token" && req.param("grant_type") == "refresh_token" ? "refresh" : endpoint;
  {
    std::lock_guard lock(mu_);
    auto& queue = scripted_[key];
    // A scripted reply skips every check and changes no state; for example, a scripted login reply
    // issues no game token.
    if (!queue.empty()) {
      FakeResponse r = queue.front();
      queue.pop_front();
      return r;
    }
  }
  return answer(key, req);
}

// Dispatches on the endpoint. Each branch checks the method, content type and the exact values
// handed out by the step before it, and answers 400 through bad on any mismatch. Profile and skins
// also need a game bearer token or get 401.
FakeResponse AuthFakes::answer(const std::string& endpoint, const FakeRequest& req) {
  std::lock_guard lock(mu_);
  const bool form = req.header("Content-Type") == "application/x-www-form-urlencoded";
  const bool jsonBody = req.header("Content-Type") == "application/json";
  if (endpoint == "devicecode") {
    if (req.method != "POST" || !form || req.param("client_id") != clientID_) return bad("client_id");
    if (req.param("scope") != "XboxLive.signin offline_access") return bad("scope");
    return reply(200, json{{"user_code", kUserCode},
                           {"device_code", kDeviceCode},
                           {"verification_uri", kVerificationURI},
                           {"expires_in", expiresIn_},
                           {"interval", interval_},
                           {"message", "To sign in, use a web browser to open the page."}}
                          .dump());
  }
  if (endpoint == "token" || endpoint == "refresh") {
    if (req.method != "POST" || !form || req.param("client_id") != clientID_) return bad("client_id");
    if (endpoint == "token") {
      if (req.param("grant_type") != "urn:ietf:params:oauth:grant-type:device_code" ||
          req.param("device_code") != kDeviceCode)
        return bad("grant");
      // Until approved_ is set, a well-formed poll gets authorization_pending and the client keeps
      // polling; approve() or the /fake/approve route ends the wait.
      if (!approved_) return reply(400, R"({"error":"authorization_pending"})");
    } else if (req.param("refresh_token") != refreshToken_ || req.param("scope").empty()) {
      return reply(400, R"({"error":"invalid_grant"})");
    }
    // A refresh hands out "ms-refresh-token-renewed" but leaves refreshToken_ unchanged. A second
    // refresh with the renewed token is therefore refused unless a test sets it with
    // setRefreshToken.
    return reply(200, json{{"token_type", "Bearer"},
                           {"access_token", kMsAccess},
                           {"refresh_token", endpoint == "refresh" ? "ms-refresh-token-renewed" : kMsRefresh},
                           {"expires_in", 3600}}
                          .dump());
  }
  json body = parseBody(req);
  // The reply is the token plus one xui claim carrying kUhs, which the login branch expects back
  // inside its identity token.
  auto claims = [](const char* token) {
    return json{{"Token", token}, {"DisplayClaims", {{"xui", json::array({{{"uhs", kUhs}}})}}}}.dump();
  };
  if (endpoint == "xbl") {
    if (!jsonBody || body.value("RelyingParty", "") != "http://auth.xboxlive.com" ||
        body.value("TokenType", "") != "JWT" || !body.contains("Properties") ||
        body["Properties"].value("AuthMethod", "") != "RPS" ||
        body["Properties"].value("SiteName", "") != "user.auth.xboxlive.com" ||
        body["Properties"].value("RpsTicket", "") != std::string("d=") + kMsAccess)
      return bad("xbl body");
    return reply(200, claims(kXblToken));
  }
  if (endpoint == "xsts") {
    if (!jsonBody || body.value("RelyingParty", "") != "rp://api.minecraftservices.com/" ||
        body.value("TokenType", "") != "JWT" || !body.contains("Properties") ||
        body["Properties"].value("SandboxId", "") != "RETAIL" ||
        body["Properties"].value("UserTokens", json::array()) != json::array({kXblToken}))
      return bad("xsts body");
    return reply(200, claims(kXstsToken));
  }
  if (endpoint == "login") {
    // The identity token joins the user hash and the XSTS token, giving "XBL3.0
    // x=uhs-4711;xsts-token".
    if (!jsonBody || body.value("identityToken", "") != std::string("XBL3.0 x=") + kUhs + ";" + kXstsToken)
      return bad("identityToken");
    // Token numbers follow the count issued so far: the first login yields "mc-token-1" and the
    // second "mc-token-2". This runs under mu_, so concurrent logins get distinct numbers.
    gameTokens_.push_back("mc-token-" + std::to_string(gameTokens_.size() + 1));
    return reply(200, json{{"username", "c4b2-some-guid"},
                           {"access_token", gameTokens_.back()},
                           {"token_type", "Bearer"},
                           {"expires_in", 86400}}
                          .dump());
  }
  // Only profile and skins reach this point, and both require a game bearer token.
  if (!isGameToken(req.header("Authorization"))) return reply(401, R"({"error":"UNAUTHORIZED"})");
  if (endpoint == "profile") {
    if (req.method != "GET") return bad("method");
    return reply(200, json{{"id", kProfileID}, {"name", kProfileName}, {"skins", json::array()}}.dump());
  }
  // skins
  std::vector<FormField> parts = parseMultipart(req);
  // The upload must be a POST with exactly two parts, "variant" then "file", in that order.
  if (req.method != "POST" || parts.size() != 2 || parts[0].name != "variant" || parts[1].name != "file")
    return bad("multipart");
  return reply(200, json{{"id", kProfileID}, {"name", kProfileName}}.dump());
}

}  // namespace jev::test
