/*
 * Connects the page's account calls to the core account list and Microsoft sign-in. Every list
 * change runs under the app state's lock through editAccounts, which loads the list, applies the
 * change, saves the list and the settings, and tells the page when the active account changed. A
 * device-code sign-in runs as a task, one at a time, guarded by signInMu, which keeps its code for
 * a repeated request; cancel and sign-out set signInCancelled, which is handed to PollForToken.
 * Token renewal before a launch is serialised by renewMu and done without st.mu held.
 */
#include "ui/account_calls.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "core/account.h"
#include "core/accounts.h"
#include "core/auth.h"
#include "core/json.h"
#include "core/settings.h"
#include "core/skin.h"
#include "ui/app_state.h"
#include "ui/bridge.h"
#include "ui/page_events.h"
#include "ui/task.h"

namespace jev {
namespace {

// Seconds since the Unix epoch, the time stamp given to the account helpers and the expiry check.
int64_t unixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// One sign-in at a time; the running one's code, to show it again.
std::mutex signInMu;
// True from goMicrosoftLogin's check until Release resets it; read and written only under
// signInMu.
bool signingIn = false;
std::string shownCode, shownURL;
// Set by a sign-out: the running sign-in stops polling.
std::atomic<bool> signInCancelled{false};

// Renewals one after another, so a second launch uses the first's result.
std::mutex renewMu;

struct SignInOutcome {
  bool success = false;
  std::string playerName, error;
};

// Keeps only the message; the player name stays empty.
SignInOutcome failed(const Error& e) { return {false, "", e.message()}; }

// Runs `edit` over the account list with the settings locked (the caller
// holds st.mu), saves the list and the settings mirroring its active
// account, and pushes the active account when it changed.
Status editAccounts(Settings& settings, const std::function<Status(AccountList&)>& edit) {
  auto list = loadAccounts(settings);
  if (!list) return list.error();
  // Taken before and after the edit so the page hears of a switch or removal once.
  const nlohmann::ordered_json before = activeAccountForPage(*list);
  // A failed edit returns before anything is saved, so the stored list and settings keep their
  // earlier state.
  if (Status edited = edit(*list); !edited) return edited;
  if (Status saved = saveAccounts(*list); !saved) return Error::wrap("保存账号列表失败", saved.error());
  mirrorActiveAccount(*list, settings);
  // The settings' save result is what returns, yet the page is told of a changed active account
  // even if it failed.
  Status saved = SaveSettings(settings);
  if (const nlohmann::ordered_json after = activeAccountForPage(*list); after != before) uiAccountChanged(after);
  return saved;
}

std::string editReply(const std::function<Status(AccountList&)>& edit) {
  AppState& st = appState();
  std::lock_guard lock(st.mu);
  // Answers "ok" or an error JSON; before the settings exist nothing is loaded.
  if (!st.settings) return errorJSON("设置未初始化");
  Status done = editAccounts(*st.settings, edit);
  return done ? "ok" : errorJSON(done.error());
}

SignInOutcome runSignIn() {
  uiLog("[登录] 正在请求设备代码...");
  uiStatus("正在请求设备代码...");
  const std::string clientID = msaClientID();
  // An empty client id ends the sign-in before any request, with a message naming the
  // kClientIDFile file.
  if (clientID.empty()) {
    return {false, "",
            std::string("这个版本的启动器没有开通微软登录，暂时不能登录正版账号；离线模式可以照常游戏。"
                        "（打包者：把微软应用的客户端标识写进程序旁的 ") +
                kClientIDFile + " 文件）"};
  }
  auto device = RequestDeviceCode();
  if (!device) return failed(device.error());
  uiLog("[登录] 收到设备代码: " + device->UserCode);
  {
    // Kept so a second goMicrosoftLogin during this sign-in can show the same code again.
    std::lock_guard lock(signInMu);
    shownCode = device->UserCode;
    shownURL = device->VerificationURI;
  }
  uiDeviceCode(device->UserCode, device->VerificationURI);
  auto status = [](const std::string& s) { uiStatus(s); };
  // goCancelSignIn and goMicrosoftLogout set signInCancelled; its status lines go to the page.
  auto token = PollForToken(device->DeviceCode, device->Interval, device->ExpiresIn, status, {}, &signInCancelled);
  if (!token) return failed(token.error());
  auto result = CompleteMicrosoftLogin(*token, status);
  if (!result) return failed(result.error());
  uiLog("[登录] 登录成功: " + result->PlayerName);
  {
    AppState& st = appState();
    std::lock_guard lock(st.mu);
    if (st.settings) {
      const int64_t now = unixNow();
      // One time stamp serves both the added account and the accountSignedIn fallback.
      Status saved = editAccounts(*st.settings, [&](AccountList& list) -> Status {
        addMicrosoftAccount(list, *result, now);
        return {};
      });
      // The sign-in holds for this run either way; the player learns it will not outlast it.
      if (!saved) {
        accountSignedIn(*st.settings, *result, now);
        uiLog("[登录] 保存账号失败，下次启动需要重新登录: " + saved.error().message());
      }
    }
  }
  return {true, result->PlayerName, ""};
}

}  // namespace

void microsoftLoginAsync() {
  // Resets the sign-in state on any return from runSignIn, clearing the code a repeated request
  // would show.
  struct Release {
    ~Release() {
      std::lock_guard lock(signInMu);
      signingIn = false;
      shownCode.clear();
      shownURL.clear();
    }
  };
  SignInOutcome out;
  {
    // Released before the end is told, so the page may start the next one then.
    Release release;
    out = runSignIn();
  }
  uiLoginDone(out.success, out.playerName, out.error);
}

std::string goMicrosoftLogin() {
  {
    std::lock_guard lock(signInMu);
    if (signingIn) {
      if (!shownCode.empty()) uiDeviceCode(shownCode, shownURL);
      return errorJSON("已有一个微软登录正在进行，请在浏览器中完成它或等待它结束");
    }
    // Cleared here, before the task starts, so a cancel left from an earlier sign-in cannot stop
    // this one.
    signingIn = true;
    signInCancelled = false;
  }
  startTask(TaskKind::SignIn, [] { microsoftLoginAsync(); });
  return "ok";
}

std::string goSetOfflineAccount(const std::string& playerName) {
  return editReply([&](AccountList& list) -> Status {
    auto added = addOfflineAccount(list, playerName);
    // The added account itself is dropped; only an error travels on.
    return added ? Status{} : Status(added.error());
  });
}

std::string goCancelSignIn() {
  // Only raises the flag; the running task still reports its end through uiLoginDone.
  signInCancelled = true;
  return "ok";
}

std::string goMicrosoftLogout() {
  // Raised before st.mu is taken, so a running sign-in is cancelled as well.
  signInCancelled = true;
  AppState& st = appState();
  std::lock_guard lock(st.mu);
  if (!st.settings) return "ok";
  // The Microsoft account leaves the list; the player stays offline under its name.
  Status saved = editAccounts(*st.settings, [](AccountList& list) -> Status {
    const Account* active = activeAccount(list);
    // With no active Microsoft account the list is saved unchanged and the call answers ok.
    if (!active || active->Type != "msa") return {};
    Status removed = removeAccount(list, active->ID);
    // The active mark is cleared even when removal failed; that failure is still returned.
    list.active.clear();
    return removed;
  });
  if (!saved) {
    uiLog("[登录] 保存退出登录失败，下次启动仍会登录: " + saved.error().message());
    return errorJSON(saved.error());
  }
  return "ok";
}

std::string goListAccounts() {
  AppState& st = appState();
  std::lock_guard lock(st.mu);
  // No settings yet gives an empty list rather than an error.
  if (!st.settings) return "[]";
  auto list = loadAccounts(*st.settings);
  if (!list) return errorJSON(list.error());
  return jsonWrite(accountsForPage(*list), 0);
}

std::string goSwitchAccount(const std::string& id) {
  return editReply([&](AccountList& list) { return switchAccount(list, id); });
}

std::string goRemoveAccount(const std::string& id) {
  return editReply([&](AccountList& list) { return removeAccount(list, id); });
}

std::string goGetAccountInfo() {
  AppState& st = appState();
  std::lock_guard lock(st.mu);
  if (!st.settings) return "{}";
  const Settings& s = *st.settings;
  // Answered from the settings' mirrored active account, not the stored list, each value escaped
  // by jsonString.
  return "{\"accessToken\":" + jsonString(s.AccessToken) + ",\"accountType\":" + jsonString(s.AccountType) +
         ",\"playerName\":" + jsonString(s.PlayerName) + ",\"uuid\":" + jsonString(s.UUID) + "}";
}

void goUploadSkin(const std::string& dataURL, const std::string& variant, std::function<void(std::string)> reply) {
  std::string token;
  {
    AppState& st = appState();
    std::lock_guard lock(st.mu);
    // Copied under the lock so the upload runs with st.mu free.
    if (st.settings) token = st.settings->AccessToken;
  }
  if (token.empty()) return reply(errorJSON("请先登录正版账号"));
  auto png = skinBytesFromDataURL(dataURL);
  if (!png) return reply(errorJSON(png.error()));
  // The window stays responsive for the request's length.
  std::thread([token, variant, png = std::move(*png), reply = std::move(reply)] {
    std::string answer;
    try {
      // An exception from the upload becomes an error answer instead of leaving the thread.
      Status sent = UploadSkin(token, variant, png);
      answer = sent ? "ok" : errorJSON(sent.error());
    } catch (const std::exception& e) {
      answer = errorJSON(std::string("内部错误: ") + e.what());
    }
    reply(answer);
  }).detach();
}

void renewSignInForLaunch(const std::string& accountType, std::string& player, std::string& uuid,
                          std::string& accessToken) {
  // Other account types keep the caller's values untouched.
  if (accountType != "msa") return;
  // Held across the whole renewal, so a second launch waits and then reads the renewed tokens from
  // the list.
  std::lock_guard renewing(renewMu);
  Account account;
  {
    AppState& st = appState();
    std::lock_guard lock(st.mu);
    if (!st.settings) return;
    auto list = loadAccounts(*st.settings);
    if (!list) {
      uiLog("[登录] 读取账号列表失败，未续期: " + list.error().message());
      return;
    }
    // Found by uuid among Microsoft accounts; with no match the caller's values stay as they are.
    auto it = std::find_if(list->items.begin(), list->items.end(),
                           [&](const Account& a) { return a.Type == "msa" && a.UUID == uuid; });
    if (it == list->items.end()) return;
    // A copy, so the network renewal runs without st.mu held.
    account = *it;
  }
  StoredSignIn s = accountSignIn(account);
  const int64_t now = unixNow();
  if (SignInExpired(s, now)) uiLog("[登录] 微软账号 " + account.Name + " 的令牌已过期，正在续期...");
  // The refresh token before renewal, which accountTokensRenewed is given to recognise the same
  // sign-in.
  const std::string oldRefresh = s.RefreshToken;
  auto renewed = RenewIfExpired(s, now);
  // On failure the launch goes on with the caller's values, and the page is asked for a fresh
  // sign-in.
  if (!renewed) {
    std::string why = renewed.error().message();
    uiLog("[登录] 令牌续期失败，继续启动（多人游戏可能无法登录）: " + why);
    uiSignInExpired("微软账号 " + account.Name + " 登录已过期且续期失败，请重新登录该账号：" + why);
    return;
  }
  // False means no renewal was needed: nothing is saved, but the stored values below still replace
  // the caller's.
  if (*renewed) {
    AppState& st = appState();
    std::lock_guard lock(st.mu);
    // Only over the same sign-in: a sign-out or a new sign-in meanwhile wins.
    if (st.settings) {
      Status saved = editAccounts(*st.settings, [&](AccountList& list) -> Status {
        accountTokensRenewed(list, account.ID, s, oldRefresh);
        return {};
      });
      if (!saved) uiLog("[登录] 保存续期后的账号失败: " + saved.error().message());
    }
    uiLog("[登录] 令牌已续期: " + s.PlayerName);
  }
  // The outputs take the stored sign-in, renewed or not, and may differ from what was passed in.
  player = s.PlayerName;
  uuid = s.UUID;
  accessToken = s.AccessToken;
}

}  // namespace jev
