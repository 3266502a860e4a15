// Deleting an installed version: its own directory under versions/, nothing else.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace jev {

// gameDir/versions/<id> (gameDir made absolute against the working directory)
// when `id` is a safe directory name and that directory exists; a link in its
// place counts as absent.
Result<std::string> installedVersionDir(const std::string& gameDir, const std::string& id);

// The installed versions (directory names, sorted) whose JSON inheritsFrom `id`.
std::vector<std::string> versionsInheriting(const std::string& gameDir, const std::string& id);

// Deletes gameDir/versions/<id>/ with everything in it: with isolated play
// that includes the version's worlds, mods and settings. Refused, deleting
// nothing, when installedVersionDir refuses or when other installed versions
// inherit from `id` (the error names them). Blocks until the files are gone.
Status RemoveVersion(const std::string& gameDir, const std::string& id);

}  // namespace jev
