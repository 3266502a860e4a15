// Protection of secrets at rest, for the current user only.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace jev::platform {

// The stored text form of `clear`, readable only with this user's key.
// The form starts with a marker that clear values do not carry.
Result<std::string> protectSecret(std::string_view clear);

// The markers protectSecret's stored forms start with, on Linux and on Windows.
inline constexpr std::string_view kLinuxSecretMarker = "jevsecret1:";
inline constexpr std::string_view kWindowsSecretMarker = "jevdpapi1:";

// Whether `stored` has the form protectSecret makes on either system,
// readable here or not.
inline bool isProtectedForm(std::string_view stored) {
  return stored.starts_with(kLinuxSecretMarker) || stored.starts_with(kWindowsSecretMarker);
}

// The clear text of a value made by protectSecret; an error when `stored` is
// not such a value or cannot be unprotected (other user, lost key, damage).
Result<std::string> unprotectSecret(std::string_view stored);

}  // namespace jev::platform
