// The mod-loader stage of a game start: it runs after the client JAR is in
// place and before the effective version JSON is written.
#pragma once

#include <string>

#include "core/download.h"
#include "core/isolation.h"
#include "core/start_report.h"
#include "core/version.h"

namespace jev {

struct LoaderStageInput {
  std::string loader;     // the page's loader name, compared exactly
  std::string versionID;  // the base version
  std::string javaPath;   // configured Java, may be empty
  const VersionDetail& base;
  const VersionPaths& paths;
  const Downloader& dl;  // its byte progress already goes to the player
  bool autoFabricAPI = true;  // the player's setting: add the Fabric API mod
};

struct LoaderStageResult {
  bool ended = false;  // the stage has reported why the start stops
  std::string reason;  // that reason, when ended
  VersionDetail detail;
  std::string javaPath;  // the configured Java: the game's own is chosen later
};

// "Fabric" merges the Fabric profile and adds the Fabric API (failures are
// reported and the start goes on); "Forge" and "NeoForge" run the loader's
// installer (on Java 17 unless one is configured) when the chosen version is
// not complete on disk, then merge its version JSON over the base one; any
// failure there ends the start. Every other name passes the base detail and
// the configured Java through unchanged. Blocks.
LoaderStageResult runLoaderStage(const LoaderStageInput& in, StartReport& report);

}  // namespace jev
