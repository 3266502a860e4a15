// The mod-loader stage of the install-and-launch pipeline: it runs after the
// client JAR is in place and before the effective version JSON is written.
#pragma once

#include <string>

#include "core/download.h"
#include "core/isolation.h"
#include "core/version.h"

namespace jev {

struct LoaderStageInput {
  std::string loader;     // the page's loader name, compared exactly
  std::string versionID;  // the base version
  std::string javaPath;   // configured Java, may be empty
  const VersionDetail& base;
  const VersionPaths& paths;
  const Downloader& dl;  // its byte progress already goes to the page
};

struct LoaderStageResult {
  bool ended = false;  // the stage has logged why the run stops; the pipeline ends it
  VersionDetail detail;
  std::string javaPath;
};

// Vanilla (and every name without a loader) passes the base detail and the
// configured Java through unchanged. Blocks.
LoaderStageResult runLoaderStage(const LoaderStageInput& in);

}  // namespace jev
