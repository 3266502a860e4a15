// The game's command line and process.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "core/version.h"
#include "platform/process.h"

namespace jev {

// Everything one launch needs.
struct LaunchOptions {
  std::string JavaPath;
  std::string GameDir;  // the game's working directory
  std::string NativesDir;
  std::string VersionDir;
  std::string VersionName;
  std::string PlayerName;
  std::string UUID;
  std::string AccessToken;
  std::string UserType;  // "msa" or "legacy"
  int64_t MaxMemoryMB = 0;  // 0 or less: no flag
  int64_t MinMemoryMB = 0;
  std::shared_ptr<const jev::VersionDetail> VersionDetail;
  std::vector<std::string> Classpath;  // client JAR first
  std::string LibrariesDir;
  std::string AssetsDir;
  std::string AssetIndex;
  std::string GameAssetsDir;  // where the game finds assets by name; "" means AssetsDir
  std::string LoggingArgument;  // the version's logging JVM argument, filled; "" for none
  std::vector<std::string> ExtraJVMArgs;  // used as they are
  std::vector<std::string> GameArgs;      // placeholders not yet filled
};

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
