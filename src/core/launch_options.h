// What one launch of the game needs: the record the command line is built
// from (launch.h) and the loader's JVM arguments are filled from (jvm_args.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/version.h"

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
  std::string UserType;     // "msa" or "legacy"
  int64_t MaxMemoryMB = 0;  // 0 or less: no flag
  int64_t MinMemoryMB = 0;
  std::shared_ptr<const jev::VersionDetail> VersionDetail;
  std::vector<std::string> Classpath;  // client JAR first
  std::string LibrariesDir;
  std::string AssetsDir;
  std::string AssetIndex;
  std::string GameAssetsDir;              // where the game finds assets by name; "" means AssetsDir
  std::string LoggingArgument;            // the version's logging JVM argument, filled; "" for none
  std::vector<std::string> ExtraJVMArgs;  // used as they are
  std::vector<std::string> GameArgs;      // placeholders not yet filled
};

}  // namespace jev
