// Bound functions of the settings store.
#pragma once

#include <string>

namespace jev {

// Loads the file, makes it the record in use, returns its compact JSON.
std::string goLoadSettings();
// Saves the page's record, keeping the account fields of the record in use.
std::string goSaveSettings(const std::string& jsonStr);
std::string goClearCache();

}  // namespace jev
