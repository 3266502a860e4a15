#include "ui/settings_calls.h"

#include <memory>

#include "core/settings.h"
#include "ui/app_state.h"
#include "ui/bridge.h"

namespace jev {

std::string goLoadSettings() {
  Settings s = LoadSettings();
  std::string json = encodeSettings(s, 0);
  AppState& st = appState();
  std::lock_guard lock(st.mu);
  st.settings = std::make_shared<Settings>(std::move(s));
  return json;
}

std::string goSaveSettings(const std::string& jsonStr) {
  auto decoded = decodeSettings(jsonStr);
  if (!decoded) return errorJSON(decoded.error());
  Settings next = *decoded;
  AppState& st = appState();
  // Held across the save so an account change cannot slip in between.
  std::lock_guard lock(st.mu);
  if (st.settings) {
    // The account belongs to the sign-in handlers, never to the page.
    next.AccountType = st.settings->AccountType;
    next.PlayerName = st.settings->PlayerName;
    next.UUID = st.settings->UUID;
    next.AccessToken = st.settings->AccessToken;
    next.RefreshToken = st.settings->RefreshToken;
    next.TokenExpireAt = st.settings->TokenExpireAt;
  }
  if (Status saved = SaveSettings(next); !saved) return errorJSON(saved.error());
  st.settings = std::make_shared<Settings>(std::move(next));
  return "ok";
}

std::string goClearCache() {
  if (Status st = ClearCache(); !st) return errorJSON(st.error());
  return "ok";
}

}  // namespace jev
