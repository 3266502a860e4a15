// The whole game start: version id → installed files → a running game.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/error.h"
#include "core/installed.h"
#include "core/java_settings.h"
#include "core/start_report.h"
#include "core/version.h"

namespace jev {

// The start configuration sent by the page.
struct startConfig {
  std::string Version;           // version
  std::string Loader;            // loader
  std::string LoaderVersion;     // loaderVersion: the exact loader build to install, "" for the usual choice
  std::string Player;            // player
  bool Isolate = false;          // isolate
  int64_t MaxMem = 0;            // maxMem, MB
  int64_t MinMem = 0;            // minMem, MB
  std::string JavaPath;          // javaPath
  std::string GameDir;           // gameDir
  std::string JvmArgs;           // jvmArgs, split as a shell would (extra_jvm_args.h)
  int64_t InstallerTimeout = 0;  // installerTimeout, seconds a loader's installer may run; 0: the usual limit
  std::string UUID;              // uuid
  std::string AccessToken;       // accessToken
  std::string AccountType;       // accountType
  bool InstallOnly = false;      // installOnly
  // repair: every present file with a known SHA-1 is read again instead of
  // trusting the verified-files record, and what is wrong is fetched anew.
  bool Repair = false;
  // again: start although a game of this version runs (the player confirmed).
  bool Again = false;
  // From the version's own settings, not the page's configuration.
  int64_t Width = 0, Height = 0;  // the game window; 0: the game's own
  bool Fullscreen = false;
  std::string Server;  // "host" or "host:port" to join at start
};

// Everything one start needs, gathered before it begins.
struct StartRequest {
  startConfig config;
  VersionEntry version;         // the chosen entry of the fetched version list
  int libraryConcurrency = 16;  // workers of the library batch
  bool autoFabricAPI = true;    // a Fabric start adds the Fabric API mod
  JavaSettings java;            // how the game's Java is found
  // An installed version started as itself (its JSON over its parents'),
  // instead of the game version fetched from `version`'s URL; no loader is
  // installed then.
  std::optional<InstalledDetail> installed;
  std::string mirror = "auto";  // the `mirror` setting: which download source goes first
  // Called right before the game process starts, once every file is in
  // place (an install may outlast a token): renews the sign-in and may
  // change the player's name, UUID and token the game gets. Empty: none.
  std::function<void(std::string& player, std::string& uuid, std::string& accessToken)> renewSignIn;
};

// Runs every stage in order on the calling thread: the version JSON (the
// game's own document, written under its id), the client JAR, the loader
// install when the configuration names a loader (the start then goes on with
// the loader's own version), libraries, assets, Java, natives and the game
// process, which plays in the folder of the version started. Reports through `report` all along and ends
// with the reason the start stopped (already reported), or success once the
// game runs (or, for an install-only request, once the files are in place).
// Library and asset failures are reported, and the start then ends before
// Java and the game with the count of missing files and the telling reason.
// Returns the id of the version started or installed (for a loader install,
// the loader's own version).
Result<std::string> StartGame(const StartRequest& request, StartReport& report);

}  // namespace jev
