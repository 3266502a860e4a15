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
};

struct LoaderStageResult {
  bool ended = false;  // the stage has reported why the start stops
  VersionDetail detail;
  std::string javaPath;
};

// Vanilla (and every name without a loader) passes the base detail and the
// configured Java through unchanged. Blocks.
LoaderStageResult runLoaderStage(const LoaderStageInput& in, StartReport& report);

}  // namespace jev
