// Bound functions of the settings store.
#pragma once

#include <string>

namespace jev {

// Loads the file, makes it the record in use, returns its compact JSON.
std::string goLoadSettings();
// Saves the page's record, keeping the account fields of the record in use.
// A record with values that may not be saved (core/settings_check.h) is
// refused with {"error", "fields": [{field, reason}]}, nothing saved.
std::string goSaveSettings(const std::string& jsonStr);
std::string goClearCache();
// Remembers the page's theme ("light" or "dark") for the window's next first frame.
void goSaveWindowTheme(const std::string& theme);

}  // namespace jev
