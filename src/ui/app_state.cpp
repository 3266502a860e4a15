#include "ui/app_state.h"

namespace jev {

AppState& appState() {
  static AppState state;
  return state;
}

std::optional<Settings> appSettings() {
  AppState& st = appState();
  std::lock_guard lock(st.mu);
  if (!st.settings) return std::nullopt;
  return *st.settings;
}

}  // namespace jev
