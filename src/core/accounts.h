// The player's accounts, Microsoft and offline, one of them active; kept in
// "jev-accounts.json" beside the settings file. The settings file's six
// account fields mirror the active account, so everything that reads them
// (the page's account info, the start configuration) sees that one.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/error.h"
#include "core/auth.h"
#include "core/settings.h"

namespace jev {

struct Account {
  std::string ID;            // "msa-<profile id>" or "offline-<offline UUID>"
  std::string Type;          // "msa" or "offline"
  std::string Name;          // the player name
  std::string UUID;          // the profile id, or the name's offline UUID
  std::string AccessToken;   // secret: protected in the file, clear in memory
  std::string RefreshToken;  // secret: protected in the file, clear in memory
  int64_t ExpiresAt = 0;     // Unix seconds the game token ends; 0: unknown

  bool operator==(const Account&) const = default;
};

struct AccountList {
  std::vector<Account> items;
  std::string active;  // the ID of the active account; "" when none is

  bool operator==(const AccountList&) const = default;
};

// Most accounts the list holds, and the longest stored field values.
inline constexpr size_t kMaxAccounts = 32;
inline constexpr size_t kMaxAccountText = 128;      // id, type, name, uuid
inline constexpr size_t kMaxAccountSecret = 16384;  // a token, clear or protected

// dataDir() joined with "jev-accounts.json".
std::string accountsPath();

// The list a settings file of an earlier release stands for: its account as
// the only one, active. A signed-out settings record (offline without UUID)
// gives the offline account of its name.
AccountList accountsFromSettings(const Settings& s);

// The active account, or nullptr.
const Account* activeAccount(const AccountList& list);
Account* findAccount(AccountList& list, const std::string& id);

// Whether `name` may be an offline player name: 3 to 16 ASCII letters,
// digits or underscores. The error says so in the player's words.
Status checkOfflineName(const std::string& name);

// A Microsoft sign-in ended at `now`: its account, added or (same profile id)
// replacing the old entry in place, becomes the active one. Returns its ID.
std::string addMicrosoftAccount(AccountList& list, const MicrosoftLoginResult& r, int64_t now);
// An offline account of `name` (checked) added, or found, and made active.
Result<std::string> addOfflineAccount(AccountList& list, const std::string& name);
Status switchAccount(AccountList& list, const std::string& id);
// Removes the account; when it was the active one, the first left becomes
// active (none when the list is empty).
Status removeAccount(AccountList& list, const std::string& id);

// Writes the active account into the settings' six account fields. An
// offline account leaves the token expiry as it was; no active account
// leaves the settings signed out under the player name they had.
void mirrorActiveAccount(const AccountList& list, Settings& s);

// A renewal of the Microsoft account `id` made from its refresh token
// `oldRefreshToken`. It lands only over that same sign-in (false otherwise).
bool accountTokensRenewed(AccountList& list, const std::string& id, const StoredSignIn& renewed,
                          const std::string& oldRefreshToken);
StoredSignIn accountSignIn(const Account& a);

// The list as JSON for the page: [{id, type, name, uuid, active, expiresAt}],
// never a token.
nlohmann::ordered_json accountsForPage(const AccountList& list);
// The active account for the page (the same keys), or null.
nlohmann::ordered_json activeAccountForPage(const AccountList& list);

// The file's text, secrets written as given; and back. Entries over the size
// bounds, of an unknown type or beyond kMaxAccounts are left out.
std::string encodeAccounts(const AccountList& list);
Result<AccountList> decodeAccounts(std::string_view text);

// Reads the list; when there is no file yet, the list `current` (the
// settings in use) stands for. A damaged file is an error and stays as it is.
Result<AccountList> loadAccounts(const Settings& current);
// Writes the list over the file, atomically, secrets protected.
Status saveAccounts(const AccountList& list);

}  // namespace jev
