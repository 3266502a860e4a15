// The game's command line and process.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "core/launch_options.h"
#include "core/version.h"
#include "platform/process.h"

namespace jev {

// The plain game arguments of a version: the words of its legacy
// minecraftArguments, or else the texts of its modern game list (conditional
// entries are dropped whatever their rules say).
std::vector<std::string> buildGameArgs(const VersionDetail& d);

// Fills the launcher's placeholders in one game argument in a single
// left-to-right pass; inserted values are never scanned again, unknown
// "${...}" forms stay as they are.
std::string fillPlaceholders(const std::string& arg, const LaunchOptions& opt);

// The Java arguments (without the program): memory, encoding and library-path
// flags, the extra JVM arguments, the logging argument, -cp, the main class,
// the filled game arguments.
std::vector<std::string> launchArguments(const LaunchOptions& opt);

// Writes the default options, refreshes the natives directory and starts the
// game in its own session in GameDir. Returns the game's process once it has
// started (or the reason it did not); never waits for it. The caller owns the
// child and must wait for it (platform::waitChild).
Result<platform::Child> BuildAndLaunch(const LaunchOptions& opt);

}  // namespace jev
