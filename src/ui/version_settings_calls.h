// Bound functions of a version's own settings and of the Javas the player
// may choose from.
#pragma once

#include <functional>
#include <string>

namespace jev {

// The version's settings as JSON {minMem, maxMem, java, jvmArgs, width,
// height, fullscreen, server}, or an error object.
std::string goGetVersionSettings(const std::string& id);
// Checks and stores them; "ok" or an error object.
std::string goSaveVersionSettings(const std::string& id, const std::string& settingsJSON);
// The Javas found, [{path, major, vendor, arch, source}], given to `reply`
// from another thread.
void goListJavas(std::function<void(std::string)> reply);

}  // namespace jev
