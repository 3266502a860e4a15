#include "ui/settings_calls.h"

#include <memory>

#include "core/json.h"
#include "core/settings.h"
#include "core/settings_check.h"
#include "core/window_theme.h"
#include "base/log.h"
#include "platform/system.h"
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
  // A bad value is not kept: the page shows each reason beside its field.
  if (std::vector<SettingProblem> problems = checkSettings(next, platform::totalMemoryMB()); !problems.empty()) {
    nlohmann::ordered_json fields = nlohmann::ordered_json::array();
    for (const SettingProblem& p : problems) fields.push_back({{"field", p.field}, {"reason", p.reason}});
    return jsonWrite({{"error", "设置有误，未保存"}, {"fields", fields}}, 0);
  }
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

void goSaveWindowTheme(const std::string& theme) {
  if (Status st = SaveLightTheme(theme == "light"); !st) logLine(st.error().message());
}

std::string goClearCache() {
  if (Status st = ClearCache(appSettings().value_or(LoadSettings()).GameDir); !st) return errorJSON(st.error());
  return "ok";
}

}  // namespace jev
