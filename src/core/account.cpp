/*
 * Each edit overwrites the Settings account fields in place; only a renewal first checks that the
 * stored sign-in is still the one it started from.
 */
#include "core/account.h"

#include "core/skin.h"

namespace jev {

StoredSignIn storedSignIn(const Settings& s) {
  return {s.AccountType, s.PlayerName, s.UUID, s.AccessToken, s.RefreshToken, s.TokenExpireAt};
}

void accountSignedIn(Settings& s, const MicrosoftLoginResult& r, int64_t now) {
  s.AccountType = "msa";
  s.PlayerName = r.PlayerName;
  s.UUID = r.UUID;
  s.AccessToken = r.AccessToken;
  s.RefreshToken = r.RefreshToken;
  // An ExpiresIn of 0 or less stores 0, meaning no known expiry; 3600 at now 1000 stores 4600.
  s.TokenExpireAt = r.ExpiresIn > 0 ? now + r.ExpiresIn : 0;
}

void accountOffline(Settings& s, const std::string& playerName) {
  s.AccountType = "offline";
  s.PlayerName = playerName;
  s.UUID = GenerateOfflineUUID(playerName);
  s.AccessToken.clear();
  s.RefreshToken.clear();
}

void accountSignedOut(Settings& s) {
  s.AccountType = "offline";
  s.UUID.clear();
  s.AccessToken.clear();
  s.RefreshToken.clear();
  s.TokenExpireAt = 0;
}

bool accountRenewed(Settings& s, const StoredSignIn& renewed, const std::string& oldRefreshToken) {
  // Compare-and-set on the refresh token: a sign-out or another sign-in has changed it, so the
  // renewal is dropped.
  if (s.AccountType != "msa" || s.RefreshToken != oldRefreshToken) return false;
  s.PlayerName = renewed.PlayerName;
  s.UUID = renewed.UUID;
  s.AccessToken = renewed.AccessToken;
  s.RefreshToken = renewed.RefreshToken;
  s.TokenExpireAt = renewed.TokenExpireAt;
  return true;
}

}  // namespace jev
