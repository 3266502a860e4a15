// The whole game start: version id → installed files → a running game.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"
#include "core/java_settings.h"
#include "core/start_report.h"
#include "core/version.h"

namespace jev {

// The start configuration sent by the page.
struct startConfig {
  std::string Version;  // version
  std::string Loader;   // loader
  std::string Player;   // player
  bool Isolate = false;  // isolate
  int64_t MaxMem = 0;    // maxMem, MB
  int64_t MinMem = 0;    // minMem, MB
  std::string JavaPath;  // javaPath
  std::string GameDir;   // gameDir
  std::string JvmArgs;   // jvmArgs, one per line
  std::string UUID;      // uuid
  std::string AccessToken;  // accessToken
  std::string AccountType;  // accountType
  bool InstallOnly = false;  // installOnly
};

// Everything one start needs, gathered before it begins.
struct StartRequest {
  startConfig config;
  VersionEntry version;         // the chosen entry of the fetched version list
  int libraryConcurrency = 16;  // workers of the library batch
  bool autoFabricAPI = true;    // a Fabric start adds the Fabric API mod
  JavaSettings java;            // how the game's Java is found
  // The version's installed JSON, used instead of fetching `version`'s URL
  // for a version the fetched list does not hold.
  std::optional<VersionDetail> installed;
  std::string mirror = "auto";  // the `mirror` setting: which download source goes first
};

// Runs every stage in order on the calling thread: the version JSON, the
// client JAR, the loader stage, the effective JSON, libraries, assets, Java,
// natives and the game process. Reports through `report` all along and ends
// with the reason the start stopped (already reported), or success once the
// game runs (or, for an install-only request, once the files are in place).
// Library and asset failures are reported, and the start then ends before
// Java and the game with the count of missing files and the telling reason.
Status StartGame(const StartRequest& request, StartReport& report);

}  // namespace jev
