// Where a downloaded community file goes: a folder of the game directory
// chosen by the resource type, or, for an installed version that runs
// isolated, the same-named folder of that version's own game directory.
#pragma once

#include <string>

#include "base/error.h"

namespace jev {

// "mods", "shaderpacks", "modpacks", "resourcepacks", or "downloads" for any
// other type (data packs included).
std::string resourceFolder(const std::string& resType);

// The name to save under: `fileName`, or else the last part of the address's
// path (without its query). Checked whole by checkFileName: a name with a
// separator, a NUL or a device name is refused, never cut down.
Result<std::string> resourceFileName(const std::string& fileURL, const std::string& fileName);

// The folder for `resType` under the resolved game directory `rootDir`.
// `targetVersion` counts only when `isolate` is on and it names an installed
// version of that directory; otherwise the shared folder.
std::string resourceTargetDir(const std::string& rootDir, const std::string& resType, const std::string& targetVersion,
                              bool isolate);

}  // namespace jev
