// Fake sign-in services on a FakeServices server: the identity platform's
// device-code and token endpoints, Xbox Live user authentication, XSTS, and
// the game services' login, profile and skin endpoints.
//
//   FakeServices fakes;
//   AuthFakes auth(fakes, "test-client-id");
//   auth.script("xsts", 401, R"({"XErr":2148916233})");   // next XSTS reply
//
// Without a scripted reply every endpoint answers as the real service does
// for a good request, and refuses one that is not (wrong client id, token,
// relying party...) with 400, so a test sees a malformed request fail. The
// tokens handed out are fixed texts (kMsAccess, ...); each game login hands
// out a new game token ("mc-token-1", "mc-token-2", ...).
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/fake_services.h"

namespace jev::test {

struct FormField {
  std::string name, fileName, contentType, data;
};

// The parts of a multipart/form-data request, in order (empty when it is not one).
std::vector<FormField> parseMultipart(const FakeRequest& req);

class AuthFakes {
 public:
  static constexpr const char* kUserCode = "JEV-7Q2K";
  static constexpr const char* kDeviceCode = "device-code-secret";
  static constexpr const char* kVerificationURI = "https://www.microsoft.com/link";
  static constexpr const char* kMsAccess = "ms-access-token";
  static constexpr const char* kMsRefresh = "ms-refresh-token";
  static constexpr const char* kXblToken = "xbl-token";
  static constexpr const char* kXstsToken = "xsts-token";
  static constexpr const char* kUhs = "uhs-4711";
  static constexpr const char* kProfileID = "069a79f444e94726a5befca90e38aaf5";
  static constexpr const char* kProfileName = "Notch";

  AuthFakes(FakeServices& fakes, std::string clientID);

  // Queues the next reply of `endpoint`: "devicecode", "token" (device-code
  // polls), "refresh" (refresh-token grants), "xbl", "xsts", "login",
  // "profile" or "skins".
  void script(const std::string& endpoint, int status, std::string body);
  // Device-code polls answer "authorization_pending" until approve() (true
  // from the start unless set otherwise).
  void setApproved(bool approved);
  void approve() { setApproved(true); }
  // The interval and lifetime the device-code reply announces.
  void setPolling(int intervalSeconds, int expiresInSeconds);
  // The refresh token the refresh grant accepts (kMsRefresh at first).
  void setRefreshToken(const std::string& token);

  // The game tokens handed out so far, in order.
  std::vector<std::string> gameTokens();

 private:
  FakeResponse handle(const std::string& endpoint, const FakeRequest& req);
  FakeResponse answer(const std::string& endpoint, const FakeRequest& req);

  std::string clientID_;
  std::mutex mu_;
  std::map<std::string, std::deque<FakeResponse>> scripted_;
  bool approved_ = true;
  int interval_ = 0, expiresIn_ = 900;
  std::string refreshToken_ = kMsRefresh;
  std::vector<std::string> gameTokens_;
};

}  // namespace jev::test
