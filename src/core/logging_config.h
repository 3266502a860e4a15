// The game's own logging configuration: versions 1.7 to 1.18 ship a logging
// library that a chat message can make run code, and their version JSONs
// name a patched configuration to start the game with.
#pragma once

#include <string>

#include "base/error.h"
#include "core/download.h"
#include "core/version.h"

namespace jev {

// Puts the configuration `d` names at assetsDir/log_configs/<id> (through the
// mirrors, checked against its SHA-1) and returns its JVM argument with
// "${path}" filled in; "" when the version names none. A configuration
// without a SHA-1 or with an id that is no plain file name is refused.
Result<std::string> EnsureLoggingConfig(const VersionDetail& d, const std::string& assetsDir, const Downloader& dl);

}  // namespace jev
