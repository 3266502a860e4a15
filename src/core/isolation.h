// The directories of one version inside a game directory, with optional
// per-version isolation of the game's own folders.
#pragma once

#include <string>

#include "base/error.h"

namespace jev {

enum IsolationMode : int { IsolationDisabled = 0, IsolationEnabled = 1 };

struct VersionPaths {
  std::string RootDir;
  std::string GameDir;  // the game's working directory
  std::string VersionDir;
  std::string ModsDir;
  std::string ConfigDir;
  std::string SavesDir;
  std::string ResourcePacks;
  std::string ShaderPacks;
  std::string LibrariesDir;
  std::string AssetsDir;
  std::string RuntimeDir;
  std::string ClientJar;
};

// Absolute root: "" means DefaultGameDir(); a relative root is relative to
// dataDir() (or, when the executable is unknown, the working directory).
std::string resolveRootDir(const std::string& rootDir);

// Never fails. With isolation, also creates the version's own game folders
// (mods, config, saves, resourcepacks, shaderpacks, logs, crash-reports),
// ignoring failures. Any mode other than IsolationEnabled counts as disabled.
VersionPaths ResolveVersionPaths(const std::string& rootDir, const std::string& versionID, int mode);

// Creates the version's directories in a fixed order; stops at the first failure.
Status EnsureVersionDirs(const VersionPaths& p);

std::string NativesDir(const VersionPaths& p);

}  // namespace jev
