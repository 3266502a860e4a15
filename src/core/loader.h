// Installing a mod loader for a game version: the loader becomes a version of
// its own (its JSON inheriting from the game version's), which later starts
// as itself without asking any loader service.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/error.h"
#include "core/download.h"
#include "core/java_settings.h"
#include "core/start_report.h"
#include "core/version.h"

namespace jev {

struct LoaderInstallInput {
  std::string loader;                       // "Forge", "NeoForge", "Fabric" or "Quilt"
  std::string loaderVersion;                // the exact build asked for; "" takes the recommended or newest
  std::string gameVersion;                  // the game version, its JSON already in place
  const VersionDetail& game;                // that JSON
  std::string rootDir;                      // the game root: versions/, libraries/
  std::string javaPath;                     // configured Java for the installers, may be empty
  std::chrono::seconds installerTimeLimit;  // how long an installer may run
  JavaSettings java;                        // otherwise how their Java is found
  std::string runtimeDir;                   // where a downloaded Java goes
  const Downloader& dl;                     // its byte progress already goes to the player
};

// The installed loader version.
struct LoaderInstall {
  std::string versionID;  // its id: the directory under versions/
  VersionDetail own;      // its own JSON, inheriting from the game version
};

// Installs the loader as a version of its own, or finds it already installed
// and complete. Forge and NeoForge run their official installer (with the
// configured Java, else one the Java settings give) unless the version it
// would write is complete on disk, then take the version directory that run
// wrote; Fabric and Quilt write the meta service's launch profile. Reports
// its steps; any failure is the error returned. Blocks.
Result<LoaderInstall> installLoader(const LoaderInstallInput& in, StartReport& report);

// What of a loader version's own files is missing or damaged under
// `librariesDir`: the libraries its JSON lists (those with a SHA-1 checked
// against it) and the files only its installer makes. By coordinate or path.
std::vector<std::string> missingLoaderFiles(const VersionDetail& own, const std::string& librariesDir);

}  // namespace jev
