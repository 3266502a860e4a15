// The account list: its edits, the settings fields mirroring the active
// account, the list a settings file of an earlier release stands for, and its
// file (bounded, tokens protected).
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "core/accounts.h"
#include "core/skin.h"
#include "platform/paths.h"
#include "support/test_host.h"

namespace jev {
namespace {

// A fixed clock value; expiries below are this plus a lifetime, for example notch at kClockNow
// expires at kClockNow + 86400.
constexpr int64_t kClockNow = 1'700'000'000;
const std::string kNotchID = "069a79f444e94726a5befca90e38aaf5";

// One Microsoft profile whose tokens follow the argument: notch("token-2") gives access token
// "token-2" and refresh token "refresh-token-2".
MicrosoftLoginResult notch(const std::string& token) {
  return {"Notch", kNotchID, token, "refresh-" + token, "msa", 86400};
}

// The ID form the list gives an offline account; Microsoft entries are expected as "msa-" plus the
// profile UUID.
std::string offlineID(const std::string& name) { return "offline-" + GenerateOfflineUUID(name); }

std::vector<std::string> ids(const AccountList& list) {
  std::vector<std::string> out;
  for (const Account& a : list.items) out.push_back(a.ID);
  return out;
}

TEST(Accounts, EditsKeepOneEntryPerAccountAndTheRightOneActive) {
  struct Case {
    const char* name;
    std::function<Status(AccountList&)> edit;
    std::vector<std::string> ids;
    std::string active;
    bool ok = true;
  };
  // Each case starts from: Alex, Notch (active), Steve_2.
  const Case cases[] = {
      {"switch",
       [](AccountList& l) { return switchAccount(l, offlineID("Alex")); },
       {offlineID("Alex"), "msa-" + kNotchID, offlineID("Steve_2")},
       offlineID("Alex")},
      {"switch to an unknown id",
       [](AccountList& l) { return switchAccount(l, "msa-nobody"); },
       {offlineID("Alex"), "msa-" + kNotchID, offlineID("Steve_2")},
       "msa-" + kNotchID,
       false},
      {"remove another",
       [](AccountList& l) { return removeAccount(l, offlineID("Steve_2")); },
       {offlineID("Alex"), "msa-" + kNotchID},
       "msa-" + kNotchID},
      {"remove the active one",
       [](AccountList& l) { return removeAccount(l, "msa-" + kNotchID); },
       {offlineID("Alex"), offlineID("Steve_2")},
       offlineID("Alex")},
      {"the same Microsoft profile signs in again",
       [](AccountList& l) {
         // The case supplies its own ok Status; the expected list shows the existing entry keeps
         // its place instead of a second one being added.
         addMicrosoftAccount(l, notch("token-2"), kClockNow);
         return Status{};
       },
       {offlineID("Alex"), "msa-" + kNotchID, offlineID("Steve_2")},
       "msa-" + kNotchID},
      {"an offline name already there",
       [](AccountList& l) { return addOfflineAccount(l, "Alex").status(); },
       {offlineID("Alex"), "msa-" + kNotchID, offlineID("Steve_2")},
       offlineID("Alex")},
      {"a refused offline name",
       [](AccountList& l) { return addOfflineAccount(l, "A").status(); },
       {offlineID("Alex"), "msa-" + kNotchID, offlineID("Steve_2")},
       "msa-" + kNotchID,
       false},
  };
  // Each case rebuilds the same list; adding an account makes it active, as the mirror test shows,
  // so the switch back is what makes Notch active.
  for (const Case& c : cases) {
    AccountList list;
    ASSERT_TRUE(addOfflineAccount(list, "Alex"));
    addMicrosoftAccount(list, notch("token-1"), kClockNow);
    ASSERT_TRUE(addOfflineAccount(list, "Steve_2"));
    ASSERT_TRUE(switchAccount(list, "msa-" + kNotchID));
    // A refused edit must also leave the order and the active entry unchanged.
    EXPECT_EQ(c.edit(list).ok(), c.ok) << c.name;
    EXPECT_EQ(ids(list), c.ids) << c.name;
    EXPECT_EQ(list.active, c.active) << c.name;
  }
}

TEST(Accounts, ASecondSignInReplacesTheTokensOfItsEntry) {
  AccountList list;
  addMicrosoftAccount(list, notch("token-1"), kClockNow);
  addMicrosoftAccount(list, notch("token-2"), kClockNow + 10);
  // Entries are keyed by profile, so a second sign-in replaces rather than adds; the expiry
  // follows the later time, kClockNow + 10 + 86400.
  ASSERT_EQ(list.items.size(), 1u);
  EXPECT_EQ(list.items[0], (Account{"msa-" + kNotchID, "msa", "Notch", kNotchID, "token-2", "refresh-token-2",
                                    kClockNow + 10 + 86400}));
}

TEST(Accounts, OfflineNames) {
  // Accepted names are 3 to 16 letters, digits or underscores, even underscores alone.
  for (const char* good : {"Abc", "Steve_2", "abcdefghijklmnop", "___"}) EXPECT_TRUE(checkOfflineName(good)) << good;
  // Refused: empty, 2 characters, 17 characters, spaces, non-ASCII letters, a hyphen and a
  // trailing newline.
  for (const char* bad : {"", "ab", "abcdefghijklmnopq", "a b c", "名字名字", "abc-d", "abc\n"}) {
    Status st = checkOfflineName(bad);
    ASSERT_FALSE(st) << bad;
    // Every refusal carries the same message, whichever rule was broken.
    EXPECT_EQ(st.error().message(), "离线玩家名须为 3 到 16 个字符，只能包含英文字母、数字和下划线");
  }
}

TEST(Accounts, TheSettingsMirrorTheActiveAccount) {
  Settings s;
  s.TokenExpireAt = 42;
  AccountList list;
  addMicrosoftAccount(list, notch("token-1"), kClockNow);
  mirrorActiveAccount(list, s);
  EXPECT_EQ(s.AccountType, "msa");
  EXPECT_EQ(s.PlayerName, "Notch");
  EXPECT_EQ(s.UUID, kNotchID);
  EXPECT_EQ(s.AccessToken, "token-1");
  EXPECT_EQ(s.RefreshToken, "refresh-token-1");
  EXPECT_EQ(s.TokenExpireAt, kClockNow + 86400);

  // Adding an offline account makes it active, so the mirror now shows Alex with both tokens
  // cleared.
  ASSERT_TRUE(addOfflineAccount(list, "Alex"));
  mirrorActiveAccount(list, s);
  EXPECT_EQ(s.AccountType, "offline");
  EXPECT_EQ(s.PlayerName, "Alex");
  EXPECT_EQ(s.UUID, GenerateOfflineUUID("Alex"));
  EXPECT_EQ(s.AccessToken, "");
  EXPECT_EQ(s.RefreshToken, "");

  // With no active account, the settings stay offline and keep the name, but the UUID is cleared,
  // as on a sign-out.
  list.active.clear();
  mirrorActiveAccount(list, s);
  EXPECT_EQ(s.AccountType, "offline");
  EXPECT_EQ(s.PlayerName, "Alex");
  EXPECT_EQ(s.UUID, "");
}

// A signed-in file keeps its tokens and expiry; a signed-out one, with no UUID, still yields an
// offline entry whose UUID is derived from the name; no player yields an empty list with no active
// ID.
TEST(Accounts, AnEarlierSettingsFileBecomesTheFirstAccount) {
  Settings msa;
  msa.AccountType = "msa";
  msa.PlayerName = "Notch";
  msa.UUID = kNotchID;
  msa.AccessToken = "t";
  msa.RefreshToken = "r";
  msa.TokenExpireAt = kClockNow;
  Settings offline;
  offline.AccountType = "offline";
  offline.PlayerName = "Steve";
  offline.UUID = GenerateOfflineUUID("Steve");
  Settings signedOut = offline;
  signedOut.UUID.clear();
  Settings empty;
  struct Case {
    const char* name;
    Settings s;
    AccountList want;
  } cases[] = {
      {"signed in", msa, {{{"msa-" + kNotchID, "msa", "Notch", kNotchID, "t", "r", kClockNow}}, "msa-" + kNotchID}},
      {"offline",
       offline,
       {{{offlineID("Steve"), "offline", "Steve", GenerateOfflineUUID("Steve"), "", "", 0}}, offlineID("Steve")}},
      {"signed out",
       signedOut,
       {{{offlineID("Steve"), "offline", "Steve", GenerateOfflineUUID("Steve"), "", "", 0}}, offlineID("Steve")}},
      {"no player", empty, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(accountsFromSettings(c.s), c.want) << c.name;
}

TEST(Accounts, ThePageSeesNoToken) {
  AccountList list;
  addMicrosoftAccount(list, notch("token-1"), kClockNow);
  ASSERT_TRUE(addOfflineAccount(list, "Alex"));
  // The page gets id, type, name, uuid, active and expiresAt for each account and never a token;
  // Alex is active because it was added last, and an offline expiresAt is 0.
  EXPECT_EQ(accountsForPage(list).dump(), R"([{"id":"msa-)" + kNotchID + R"(","type":"msa","name":"Notch","uuid":")" +
                                              kNotchID + R"(","active":false,"expiresAt":)" +
                                              std::to_string(kClockNow + 86400) + R"(},{"id":")" + offlineID("Alex") +
                                              R"(","type":"offline","name":"Alex","uuid":")" +
                                              GenerateOfflineUUID("Alex") + R"(","active":true,"expiresAt":0}])");
}

TEST(Accounts, DecodingLeavesOutWhatIsOutOfBounds) {
  // One character past the secret bound, enough to drop the entry that holds it.
  const std::string big(kMaxAccountSecret + 1, 'x');
  nlohmann::json items = nlohmann::json::array({
      {{"id", "offline-a"}, {"type", "offline"}, {"name", "Alex"}, {"uuid", "a"}},
      {{"id", "msa-b"}, {"type", "msa"}, {"name", "B"}, {"uuid", "b"}, {"accessToken", big}},
      {{"id", "x-c"}, {"type", "mojang"}, {"name", "C"}, {"uuid", "c"}},
      {{"id", "offline-d"}, {"type", "offline"}, {"name", std::string(kMaxAccountText + 1, 'n')}, {"uuid", "d"}},
      {{"id", "offline-a"}, {"type", "offline"}, {"name", "Dup"}, {"uuid", "a"}},
      {{"id", "offline-e"}, {"type", "offline"}, {"name", 5}, {"uuid", "e"}},
      {{"id", ""}, {"type", "offline"}, {"name", "F"}, {"uuid", "f"}},
      "not an object",
  });
  // Of the eight items only one offline-a survives; an oversized token, an unknown type, an
  // oversized name, a repeated ID, a non-string name, an empty ID and a non-object are each left
  // out.
  auto list = decodeAccounts(nlohmann::json{{"active", "msa-b"}, {"accounts", items}}.dump());
  ASSERT_TRUE(list);
  EXPECT_EQ(ids(*list), std::vector<std::string>{"offline-a"});
  EXPECT_EQ(list->active, "") << "the active one was left out";

  nlohmann::json many = nlohmann::json::array();
  for (size_t i = 0; i < kMaxAccounts + 5; ++i)
    many.push_back({{"id", "offline-" + std::to_string(i)}, {"type", "offline"}, {"uuid", std::to_string(i)}});
  // Entries without a name are still taken, and the items past kMaxAccounts are cut, so
  // kMaxAccounts + 5 items decode to kMaxAccounts.
  EXPECT_EQ(decodeAccounts(nlohmann::json{{"accounts", many}}.dump())->items.size(), kMaxAccounts);

  // These fail the whole decode instead of yielding a trimmed list: an array at the top, accounts
  // as an object, a numeric active with no accounts, and text that is not JSON.
  for (const char* bad : {"[]", "{\"accounts\":{}}", "{\"active\":1}", "nope"})
    EXPECT_FALSE(decodeAccounts(bad)) << bad;
}

TEST(Accounts, TheFileKeepsTokensProtected) {
  test::TempDir dir;
  // The executable path and XDG_DATA_HOME both point into the temporary directory; the expected
  // path shows the file sits beside the executable, not under XDG_DATA_HOME.
  platform::overrideExecutablePathForTests(dir / "jev-launcher");
  setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
  EXPECT_EQ(accountsPath(), dir / "jev-accounts.json");

  Settings current;
  current.AccountType = "offline";
  current.PlayerName = "Steve";
  auto fresh = loadAccounts(current);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(*fresh, accountsFromSettings(current)) << "no file yet: the settings' account";

  AccountList list;
  addMicrosoftAccount(list, notch("game-token-secret"), kClockNow);
  ASSERT_TRUE(saveAccounts(list));
  const std::string text = test::slurp(accountsPath());
  // The token text must not appear in the file, while the name is stored in readable form.
  EXPECT_EQ(text.find("game-token-secret"), std::string::npos);
  EXPECT_NE(text.find("Notch"), std::string::npos);
  auto back = loadAccounts(current);
  ASSERT_TRUE(back);
  // The whole list compares equal, tokens included, so loading must restore what saving kept out
  // of plain sight.
  EXPECT_EQ(*back, list);

  // A damaged file fails to load instead of being replaced with a fresh list.
  test::spit(accountsPath(), "{broken");
  EXPECT_FALSE(loadAccounts(current));
  EXPECT_EQ(test::slurp(accountsPath()), "{broken") << "a damaged file stays as it is";
}

}  // namespace
}  // namespace jev
