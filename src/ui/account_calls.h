// Bound functions of the accounts: Microsoft sign-in (adds or refreshes an
// account), offline name (adds one), sign-out, the list, switching and
// removing, account info and skin upload; and the renewal of a Microsoft
// account before a launch. Every change of the active account is pushed as
// onAccountChanged.
#pragma once

#include <functional>
#include <string>

namespace jev {

// Starts the sign-in task and returns "ok"; while one is running, refuses
// with an error object and shows the running one's code again.
std::string goMicrosoftLogin();
// The sign-in task: device code, polling, the service chain, storing.
void microsoftLoginAsync();

std::string goSetOfflineAccount(const std::string& playerName);
std::string goMicrosoftLogout();
// Stops a running Microsoft sign-in (its dialog's 取消); it ends with
// "登录已取消". "ok" also when none runs.
std::string goCancelSignIn();
std::string goGetAccountInfo();
// The accounts as a JSON array of {id, type, name, uuid, active, expiresAt}.
std::string goListAccounts();
// "ok" or an error object.
std::string goSwitchAccount(const std::string& id);
std::string goRemoveAccount(const std::string& id);
// Checks at once; the upload runs in the background and `reply` gets "ok"
// or an error object when it ends.
void goUploadSkin(const std::string& dataURL, const std::string& variant, std::function<void(std::string)> reply);

// Before a launch with a stored Microsoft account (the one of `uuid`): renews
// its own token when it has ended or is about to, saves the account and puts
// its values into the launch's. A failed renewal is logged and told to the
// page naming the account; the launch goes on with what it has.
void renewSignInForLaunch(const std::string& accountType, std::string& player, std::string& uuid,
                          std::string& accessToken);

}  // namespace jev
