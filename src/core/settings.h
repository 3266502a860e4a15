// The settings record and its file "jev-launcher.json" in dataDir().
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"

namespace jev {

struct Settings {
  std::string Mirror;
  int64_t Concurrency = 0;
  bool VerifySha1 = false;
  bool AutoFabricAPI = false;
  bool AutoJava = false;
  bool PreferSystemJava = false;
  std::string JavaDir;
  int64_t DefaultMaxMem = 0;
  int64_t DefaultMinMem = 0;
  std::string GameDir;
  bool DefaultIsolate = false;
  bool Splash = false;
  bool Tray = false;
  std::string AccountType;
  std::string PlayerName;
  std::string UUID;
  std::string AccessToken;   // secret: protected in the file, clear in memory
  std::string RefreshToken;  // secret: protected in the file, clear in memory
  int64_t TokenExpireAt = 0;

  bool operator==(const Settings&) const = default;
};

// The directory of the running executable; "." when it cannot be determined.
std::string exeDir();
// The file an installer leaves beside the program. An installed copy keeps the
// player's files in platform::userDataDir() even where its own folder is
// writable (a per-user install on Windows), so uninstalling the program
// cannot take the games with it.
inline constexpr const char* kInstalledMarker = "jev-launcher.installed";
// Where the launcher writes its files (settings, log, default game directory,
// page storage): exeDir() for a portable copy, platform::userDataDir() when
// exeDir() is not writable (a copy installed under /usr) or holds
// kInstalledMarker.
std::string dataDir();
// dataDir() joined with "data".
std::string DefaultGameDir();
// The default game directory as the settings keep it: relative to dataDir(),
// so a portable folder moved elsewhere keeps finding its games.
inline constexpr const char* kDefaultGameDirSetting = "data";
// dataDir() joined with "jev-launcher.json".
std::string settingsPath();

Settings DefaultSettings();

// Reads the settings file; never fails (see settings.cpp for the fallbacks).
// Creates the file with the defaults when it does not exist.
Settings LoadSettings();

// Writes the record over the settings file, secrets protected.
Status SaveSettings(const Settings& s);

// Deletes partial downloads (files ending in ".tmp") under DefaultGameDir(),
// and, when the player's game folder `gameDir` (as the settings keep it) is
// another one, under the folders of it the launcher downloads into: a folder
// of the player's choosing may hold anything else. Entries that cannot be
// read are passed over. Always succeeds.
Status ClearCache(const std::string& gameDir);

// Deletes the "jev-launcher.json.*.part" files that saves killed half-way
// left beside the executable (those older than a minute). Run at start.
void removeStaleSettingsParts();

// The stored form of a secret ("" stays ""), readable only by this user.
Result<std::string> protectStoredSecret(const std::string& clear);
// Clear text of a stored secret. A clear value (an older file's) is taken as
// it stands; a protected one that cannot be unprotected (a damaged or lost key,
// another user's or system's file) is no usable secret at all: "", so the
// account asks to sign in again instead of sending the protected text.
std::string revealStoredSecret(const std::string& stored);

// The record as JSON text in file order: indented by two spaces for the file,
// compact (indent 0) for the page. Secrets are written as given.
std::string encodeSettings(const Settings& s, int indent);

// Decodes JSON text into an all-zero record: absent keys stay zero, unknown
// keys are ignored, a value of the wrong type is an error.
Result<Settings> decodeSettings(std::string_view text);

}  // namespace jev
