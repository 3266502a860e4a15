/*
 * Holds the one process-wide AppState, created on first use, and reads its settings under its
 * mutex.
 */
#include "ui/app_state.h"

#include "core/defaults.h"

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

int getConcurrency() {
  AppState& st = appState();
  std::lock_guard lock(st.mu);
  // A missing record or a stored Concurrency of 0 gives kDefaultConcurrency; a stored value above
  // kMaxConcurrency is cut down to it.
  if (!st.settings || st.settings->Concurrency < 1) return kDefaultConcurrency;
  return st.settings->Concurrency > kMaxConcurrency ? kMaxConcurrency : static_cast<int>(st.settings->Concurrency);
}

}  // namespace jev
