// Microsoft sign-in: the device-code grant against the identity platform's
// consumer tenant, then Xbox Live, XSTS and the Minecraft services, giving a
// player name, profile id and game access token. Also the renewal of a stored
// sign-in with its refresh token.
//
// Every request goes straight to the services through HTTPClient (no mirrors).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/error.h"

namespace jev {

// The services' public addresses and the fixed texts of the Xbox Live protocol.
inline constexpr const char* kMicrosoftLoginBase = "https://login.microsoftonline.com";
inline constexpr const char* kXboxUserAuthHost = "user.auth.xboxlive.com";
inline constexpr const char* kXstsHost = "xsts.auth.xboxlive.com";
inline constexpr const char* kMinecraftServicesBase = "https://api.minecraftservices.com";
inline constexpr const char* kXboxLiveRelyingParty = "http://auth.xboxlive.com";
inline constexpr const char* kMinecraftRelyingParty = "rp://api.minecraftservices.com/";
inline constexpr const char* kXboxHomePage = "https://www.xbox.com/live";
inline constexpr const char* kSignInScope = "XboxLive.signin offline_access";

// The file beside the executable whose first line, when present and not
// empty, replaces the client identifier built into the program.
inline constexpr const char* kClientIDFile = "jev-launcher-client-id.txt";

struct DeviceCodeResponse {
  std::string UserCode;         // user_code
  std::string DeviceCode;       // device_code
  std::string VerificationURI;  // verification_uri
  int64_t ExpiresIn = 0;        // expires_in, seconds
  int64_t Interval = 0;         // interval, seconds
  std::string Message;          // message
};

struct MSAuthResponse {
  std::string AccessToken;   // access_token
  std::string RefreshToken;  // refresh_token
  int64_t ExpiresIn = 0;     // expires_in
  std::string TokenType;     // token_type
};

// Xbox Live and XSTS replies share this shape.
struct XBLResponse {
  std::string Token;                // Token
  std::vector<std::string> XuiUhs;  // DisplayClaims.xui[].uhs
};
using XSTSResponse = XBLResponse;

struct MCLoginResponse {
  std::string Username;     // username
  std::string AccessToken;  // access_token
  std::string TokenType;    // token_type
  int64_t ExpiresIn = 0;    // expires_in, seconds
};

struct MCProfileResponse {
  std::string ID;    // id
  std::string Name;  // name
};

struct MicrosoftLoginResult {
  std::string PlayerName;    // playerName
  std::string UUID;          // uuid, as the services write it
  std::string AccessToken;   // accessToken: the game services' token
  std::string RefreshToken;  // refreshToken: the Microsoft refresh token
  std::string AccountType;   // accountType: "msa"
  int64_t ExpiresIn = 0;     // seconds the game services' token lasts
};

using StatusFunc = std::function<void(const std::string&)>;

// XSTS XErr codes and their messages.
const std::map<int64_t, std::string>& xstsErrors();

// The launcher's OAuth client identifier: the override file beside the
// executable, else the build's (CMake cache variable JEV_MSA_CLIENT_ID);
// "" when neither gives one.
std::string msaClientID();

Result<DeviceCodeResponse> RequestDeviceCode();

// Polls the token endpoint every `interval` seconds until the user finished,
// declined or the code expired. The server's figures are held within bounds:
// the interval (also as "slow_down" raises it) to kPollIntervalMin..Max
// seconds, the lifetime to at most kPollLifetimeMax. `onStatus` may be empty.
// `sleep` waits the given seconds (tests pass their own; empty = really wait).
// A set `*cancel` ends the polling at its next check (within a second when
// really waiting) with kSignInCancelled.
inline constexpr int64_t kPollIntervalMin = 1, kPollIntervalMax = 60, kPollLifetimeMax = 30 * 60;
inline constexpr const char* kSignInCancelled = "登录已取消";
Result<MSAuthResponse> PollForToken(const std::string& deviceCode, int64_t interval, int64_t expiresIn,
                                    const StatusFunc& onStatus, const std::function<void(int64_t seconds)>& sleep = {},
                                    const std::atomic<bool>* cancel = nullptr);

Result<XBLResponse> AuthenticateXBL(const std::string& msAccessToken);
Result<XSTSResponse> AuthorizeXSTS(const std::string& xblToken);
Result<MCLoginResponse> LoginWithXbox(const std::string& uhs, const std::string& xstsToken);
Result<MCProfileResponse> GetMinecraftProfile(const std::string& accessToken);

// Xbox Live -> XSTS -> Minecraft login -> profile, from a Microsoft token.
Result<MicrosoftLoginResult> CompleteMicrosoftLogin(const MSAuthResponse& msToken, const StatusFunc& onStatus);

// A new Microsoft token from a refresh token (the refresh-token grant).
Result<MSAuthResponse> RefreshMicrosoftToken(const std::string& refreshToken);

// The stored sign-in's fields that renewal reads and replaces.
struct StoredSignIn {
  std::string AccountType;
  std::string PlayerName;
  std::string UUID;
  std::string AccessToken;
  std::string RefreshToken;
  int64_t TokenExpireAt = 0;  // Unix seconds; 0: unknown
};

// How close to its end a token is renewed.
inline constexpr int64_t kRenewMarginSeconds = 5 * 60;

// Whether `s` is a Microsoft sign-in whose token has ended or ends within
// the margin at `now` (Unix seconds). A sign-in without an expiry time
// (stored before expiry times were kept) counts as ended.
bool SignInExpired(const StoredSignIn& s, int64_t now);

// Renews `s` in place through the refresh token when SignInExpired; returns
// whether it renewed. An error leaves `s` unchanged.
Result<bool> RenewIfExpired(StoredSignIn& s, int64_t now);

}  // namespace jev
