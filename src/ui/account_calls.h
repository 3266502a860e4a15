// Bound functions of the account: Microsoft sign-in, offline name, sign-out,
// account info and skin upload; and the renewal of the stored sign-in before
// a launch.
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
std::string goGetAccountInfo();
// Checks at once; the upload runs in the background and `reply` gets "ok"
// or an error object when it ends.
void goUploadSkin(const std::string& dataURL, const std::string& variant, std::function<void(std::string)> reply);

// Before a launch with the stored Microsoft account (same `uuid`): renews its
// token when it has ended or is about to, saves the account and puts its
// values into the launch's. A failed renewal is logged and told to the page;
// the launch goes on with what it has.
void renewSignInForLaunch(const std::string& accountType, std::string& player, std::string& uuid,
                          std::string& accessToken);

}  // namespace jev
