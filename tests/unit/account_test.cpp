// The account's edits over the settings: every one of the six account fields
// after each edit, from each kind of account a player can have.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/account.h"
#include "core/skin.h"

namespace jev {
namespace {

// A fixed clock value, so every expected expiry is an exact sum: msa() expires at kNow + 3600, and
// login(86400) at kNow + 86400.
constexpr int64_t kNow = 1'700'000'000;

Settings msa() {
  Settings s;
  s.AccountType = "msa";
  s.PlayerName = "Notch";
  s.UUID = "069a79f444e94726a5befca90e38aaf5";
  s.AccessToken = "game-token-1";
  s.RefreshToken = "refresh-1";
  s.TokenExpireAt = kNow + 3600;
  return s;
}

// An offline player's UUID comes from GenerateOfflineUUID of the name, the same derivation the
// expectations use for Alex and Steve.
Settings offline() {
  Settings s;
  s.AccountType = "offline";
  s.PlayerName = "Steve";
  s.UUID = GenerateOfflineUUID("Steve");
  return s;
}

// The same profile every time, with only the lifetime varying; the cases show that a lifetime of 0
// stores an expiry of 0, not kNow.
MicrosoftLoginResult login(int64_t expiresIn) {
  return {"jeb_", "853c80ef3c3749fdaa49938b674adae6", "game-token-2", "refresh-2", "msa", expiresIn};
}

// The fields are in StoredSignIn order and end with an absolute expiry, unlike the relative
// lifetime a login carries.
StoredSignIn renewal() {
  return {"msa", "Notch2", "069a79f444e94726a5befca90e38aaf5", "game-token-3", "refresh-3", kNow + 86400};
}

// Renewal applies only when its token matches the stored refresh token, and the sign-out case
// shows an offline account is not renewed even when the empty token matches its empty refresh
// token; accountOffline keeps TokenExpireAt as it was, while accountSignedOut zeroes it and clears
// the UUID but keeps the name.
TEST(Account, EachEditSetsAllSixFields) {
  struct Case {
    const char* name;
    Settings before;
    std::function<void(Settings&)> edit;
    StoredSignIn after;
  };
  const std::string steve = GenerateOfflineUUID("Steve");
  const std::string alex = GenerateOfflineUUID("Alex");
  const Case cases[] = {
      {"sign-in over offline",
       offline(),
       [](Settings& s) { accountSignedIn(s, login(86400), kNow); },
       {"msa", "jeb_", "853c80ef3c3749fdaa49938b674adae6", "game-token-2", "refresh-2", kNow + 86400}},
      {"sign-in over another sign-in",
       msa(),
       [](Settings& s) { accountSignedIn(s, login(86400), kNow); },
       {"msa", "jeb_", "853c80ef3c3749fdaa49938b674adae6", "game-token-2", "refresh-2", kNow + 86400}},
      {"sign-in without a lifetime",
       offline(),
       [](Settings& s) { accountSignedIn(s, login(0), kNow); },
       {"msa", "jeb_", "853c80ef3c3749fdaa49938b674adae6", "game-token-2", "refresh-2", 0}},
      {"offline over a sign-in",
       msa(),
       [](Settings& s) { accountOffline(s, "Alex"); },
       {"offline", "Alex", alex, "", "", kNow + 3600}},
      {"offline renamed",
       offline(),
       [](Settings& s) { accountOffline(s, "Alex"); },
       {"offline", "Alex", alex, "", "", 0}},
      {"offline from new settings",
       Settings{},
       [](Settings& s) { accountOffline(s, "Steve"); },
       {"offline", "Steve", steve, "", "", 0}},
      {"sign-out keeps the name", msa(), [](Settings& s) { accountSignedOut(s); }, {"offline", "Notch", "", "", "", 0}},
      {"sign-out when offline",
       offline(),
       [](Settings& s) { accountSignedOut(s); },
       {"offline", "Steve", "", "", "", 0}},
      {"renewal over its own sign-in",
       msa(),
       [](Settings& s) { EXPECT_TRUE(accountRenewed(s, renewal(), "refresh-1")); },
       {"msa", "Notch2", "069a79f444e94726a5befca90e38aaf5", "game-token-3", "refresh-3", kNow + 86400}},
      {"renewal after a newer sign-in",
       msa(),
       [](Settings& s) { EXPECT_FALSE(accountRenewed(s, renewal(), "refresh-0")); },
       {"msa", "Notch", "069a79f444e94726a5befca90e38aaf5", "game-token-1", "refresh-1", kNow + 3600}},
      {"renewal after a sign-out",
       offline(),
       [](Settings& s) { EXPECT_FALSE(accountRenewed(s, renewal(), "")); },
       {"offline", "Steve", steve, "", "", 0}},
  };
  for (const Case& c : cases) {
    // Each case copies its starting settings, so no edit leaks into the next case.
    Settings s = c.before;
    // A non-account field set to a known value; the last check fails if any edit writes outside
    // the six account fields.
    s.GameDir = "/mc";
    c.edit(s);
    // All six fields are read back, so an edit that forgets to set or clear one is caught, not
    // only the fields it targets.
    StoredSignIn got = storedSignIn(s);
    EXPECT_EQ(got.AccountType, c.after.AccountType) << c.name;
    EXPECT_EQ(got.PlayerName, c.after.PlayerName) << c.name;
    EXPECT_EQ(got.UUID, c.after.UUID) << c.name;
    EXPECT_EQ(got.AccessToken, c.after.AccessToken) << c.name;
    EXPECT_EQ(got.RefreshToken, c.after.RefreshToken) << c.name;
    EXPECT_EQ(got.TokenExpireAt, c.after.TokenExpireAt) << c.name;
    EXPECT_EQ(s.GameDir, "/mc") << c.name << ": an account edit touches only the account";
  }
}

}  // namespace
}  // namespace jev
