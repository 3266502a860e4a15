/*
 * Keeps several accounts as an AccountList keyed by "<type>-<uuid>" with one active ID, and moves
 * it between memory, the settings and a JSON file in the data directory. With no file yet, the
 * list is built from the settings' single account, and mirrorActiveAccount copies the active entry
 * back into the settings. Tokens go through protectStoredSecret before saving and
 * revealStoredSecret after loading, and one mutex serialises file reads and writes within the
 * process. Decoding drops bad or duplicate entries, so a damaged file still loads what it can.
 */
#include "core/accounts.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "base/text.h"
#include "core/account.h"
#include "core/fs.h"
#include "core/json.h"
#include "core/json_fields.h"
#include "core/skin.h"

namespace jev {
namespace {

// Serialises every read and write of the accounts file in this process.
std::mutex fileMu;

std::string accountID(const std::string& type, const std::string& uuid) { return type + "-" + uuid; }

Account offlineAccount(const std::string& name, const std::string& uuid) {
  return {accountID("offline", uuid), "offline", name, uuid, "", "", 0};
}

// Only the two known types pass, ID and UUID must be non-empty, and every text and secret must
// stay within its kMax limit.
bool withinBounds(const Account& a) {
  if ((a.Type != "msa" && a.Type != "offline") || a.ID.empty() || a.UUID.empty()) return false;
  for (const std::string* t : {&a.ID, &a.Name, &a.UUID})
    if (t->size() > kMaxAccountText) return false;
  return a.AccessToken.size() <= kMaxAccountSecret && a.RefreshToken.size() <= kMaxAccountSecret;
}

nlohmann::ordered_json pageEntry(const Account& a, bool active) {
  return {{"id", a.ID},     {"type", a.Type},   {"name", a.Name},
          {"uuid", a.UUID}, {"active", active}, {"expiresAt", a.ExpiresAt}};
}

}  // namespace

std::string accountsPath() { return joinPath(dataDir(), "jev-accounts.json"); }

AccountList accountsFromSettings(const Settings& s) {
  AccountList list;
  // An msa entry needs a UUID for its ID. Without one, a set player name becomes an offline entry,
  // whose UUID is derived from the name when none is stored.
  if (s.AccountType == "msa" && !s.UUID.empty()) {
    list.items.push_back(
        {accountID("msa", s.UUID), "msa", s.PlayerName, s.UUID, s.AccessToken, s.RefreshToken, s.TokenExpireAt});
  } else if (!s.PlayerName.empty()) {
    const std::string uuid = s.UUID.empty() ? GenerateOfflineUUID(s.PlayerName) : s.UUID;
    list.items.push_back(offlineAccount(s.PlayerName, uuid));
  }
  if (!list.items.empty()) list.active = list.items.front().ID;
  return list;
}

const Account* activeAccount(const AccountList& list) {
  for (const Account& a : list.items)
    if (a.ID == list.active) return &a;
  return nullptr;
}

Account* findAccount(AccountList& list, const std::string& id) {
  for (Account& a : list.items)
    if (a.ID == id) return &a;
  return nullptr;
}

Status checkOfflineName(const std::string& name) {
  const bool allowed = std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
  if (name.size() < 3 || name.size() > 16 || !allowed)
    return Error("离线玩家名须为 3 到 16 个字符，只能包含英文字母、数字和下划线");
  return {};
}

std::string addMicrosoftAccount(AccountList& list, const MicrosoftLoginResult& r, int64_t now) {
  Account a{accountID("msa", r.UUID),
            "msa",
            r.PlayerName,
            r.UUID,
            r.AccessToken,
            r.RefreshToken,
            r.ExpiresIn > 0 ? now + r.ExpiresIn : 0};
  // Signing in again with the same Microsoft profile replaces that entry's tokens in place rather
  // than adding a duplicate.
  if (Account* old = findAccount(list, a.ID)) {
    *old = a;
  } else {
    list.items.push_back(a);
    // Past kMaxAccounts the first entry is dropped, so a new sign-in is always kept, whereas
    // offline additions are refused at the limit.
    if (list.items.size() > kMaxAccounts) list.items.erase(list.items.begin());
  }
  list.active = a.ID;
  return a.ID;
}

Result<std::string> addOfflineAccount(AccountList& list, const std::string& name) {
  if (Status ok = checkOfflineName(name); !ok) return ok.error();
  Account a = offlineAccount(name, GenerateOfflineUUID(name));
  // An existing offline name is just made active again; the limit applies only when a new entry
  // would be added.
  if (!findAccount(list, a.ID)) {
    if (list.items.size() >= kMaxAccounts) return Error("账号已达上限，请先删除不用的账号");
    list.items.push_back(a);
  }
  list.active = a.ID;
  return a.ID;
}

Status switchAccount(AccountList& list, const std::string& id) {
  if (!findAccount(list, id)) return Error("找不到账号: " + id);
  list.active = id;
  return {};
}

Status removeAccount(AccountList& list, const std::string& id) {
  auto it = std::find_if(list.items.begin(), list.items.end(), [&](const Account& a) { return a.ID == id; });
  if (it == list.items.end()) return Error("找不到账号: " + id);
  list.items.erase(it);
  // Removing the active account activates the first one left, or none when the list is empty.
  if (list.active == id) list.active = list.items.empty() ? "" : list.items.front().ID;
  return {};
}

void mirrorActiveAccount(const AccountList& list, Settings& s) {
  const Account* a = activeAccount(list);
  if (!a) {
    accountSignedOut(s);
    return;
  }
  if (a->Type == "offline") {
    accountOffline(s, a->Name);
    // accountOffline derives the UUID from the name; the entry's UUID is put back, since an entry
    // built from the settings may keep a different one.
    s.UUID = a->UUID;
    return;
  }
  s.AccountType = a->Type;
  s.PlayerName = a->Name;
  s.UUID = a->UUID;
  s.AccessToken = a->AccessToken;
  s.RefreshToken = a->RefreshToken;
  s.TokenExpireAt = a->ExpiresAt;
}

StoredSignIn accountSignIn(const Account& a) {
  return {a.Type, a.Name, a.UUID, a.AccessToken, a.RefreshToken, a.ExpiresAt};
}

bool accountTokensRenewed(AccountList& list, const std::string& id, const StoredSignIn& renewed,
                          const std::string& oldRefreshToken) {
  Account* a = findAccount(list, id);
  // Nothing is written if the entry is gone or its refresh token changed since the renewal began.
  // The UUID stays as it is because it is part of the ID.
  if (!a || a->Type != "msa" || a->RefreshToken != oldRefreshToken) return false;
  a->Name = renewed.PlayerName;
  a->AccessToken = renewed.AccessToken;
  a->RefreshToken = renewed.RefreshToken;
  a->ExpiresAt = renewed.TokenExpireAt;
  return true;
}

nlohmann::ordered_json accountsForPage(const AccountList& list) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const Account& a : list.items) out.push_back(pageEntry(a, a.ID == list.active));
  return out;
}

nlohmann::ordered_json activeAccountForPage(const AccountList& list) {
  const Account* a = activeAccount(list);
  return a ? pageEntry(*a, true) : nlohmann::ordered_json();
}

std::string encodeAccounts(const AccountList& list) {
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (const Account& a : list.items) {
    items.push_back({{"id", a.ID},
                     {"type", a.Type},
                     {"name", a.Name},
                     {"uuid", a.UUID},
                     {"accessToken", a.AccessToken},
                     {"refreshToken", a.RefreshToken},
                     {"expiresAt", a.ExpiresAt}});
  }
  return jsonWrite(nlohmann::ordered_json{{"active", list.active}, {"accounts", items}}, 2);
}

Result<AccountList> decodeAccounts(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return Error("账号列表格式错误: 含有 NUL 字节");
  // Without exceptions, bad JSON parses to a discarded value, which fails the object check below.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) return Error("账号列表格式错误: 应为 JSON 对象");
  AccountList list;
  if (Status st = readField(j, "active", list.active); !st) return Error::wrap("账号列表格式错误", st.error());
  const nlohmann::json* items = fieldValue(j, "accounts");
  if (items && !items->is_array()) return Error("账号列表格式错误: accounts 应为数组");
  if (!items) return list;
  for (const nlohmann::json& e : *items) {
    Account a;
    Status st = readField(e, "id", a.ID);
    // Every field is read, but st keeps only the first failure, and any failure skips the whole
    // entry.
    for (Status next : {readField(e, "type", a.Type), readField(e, "name", a.Name), readField(e, "uuid", a.UUID),
                        readField(e, "accessToken", a.AccessToken), readField(e, "refreshToken", a.RefreshToken),
                        readField(e, "expiresAt", a.ExpiresAt)})
      if (st && !next) st = next;
    // A bad entry is skipped rather than failing the load: not an object, out of bounds, or an ID
    // already kept. After kMaxAccounts kept entries, the rest are ignored.
    if (!st || !e.is_object() || !withinBounds(a) || findAccount(list, a.ID)) continue;
    if (list.items.size() >= kMaxAccounts) break;
    list.items.push_back(std::move(a));
  }
  // An active ID that names no kept entry is cleared, so it is either empty or names an entry in
  // the list.
  if (!activeAccount(list)) list.active.clear();
  return list;
}

Result<AccountList> loadAccounts(const Settings& current) {
  std::lock_guard lock(fileMu);
  const std::string path = accountsPath();
  std::error_code ec;
  // symlink_status looks at the path itself: only a path with nothing there falls back to the
  // settings, and a dangling link still goes on to readRegularFile.
  if (std::filesystem::symlink_status(toPath(path), ec).type() == std::filesystem::file_type::not_found)
    return accountsFromSettings(current);
  auto text = readRegularFile(path);
  if (!text) return Error::wrap("读取账号列表失败", text.error());
  auto list = decodeAccounts(validUTF8(*text));
  if (!list) return list.error();
  for (Account& a : list->items) {
    a.AccessToken = revealStoredSecret(a.AccessToken);
    a.RefreshToken = revealStoredSecret(a.RefreshToken);
  }
  return list;
}

Status saveAccounts(const AccountList& list) {
  // Secrets are protected on a copy, so the caller's list keeps plain tokens; if any secret fails
  // to protect, the save stops before the file is touched.
  AccountList stored = list;
  for (Account& a : stored.items) {
    for (std::string* secret : {&a.AccessToken, &a.RefreshToken}) {
      auto protectedValue = protectStoredSecret(*secret);
      if (!protectedValue) return protectedValue.error();
      *secret = *protectedValue;
    }
  }
  std::lock_guard lock(fileMu);
  return writeFileAtomic(accountsPath(), encodeAccounts(stored));
}

}  // namespace jev
