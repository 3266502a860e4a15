// Install and launch a version: the bound call and its background task.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.h"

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

// Absent keys leave fields empty; a known key of the wrong type is an error.
Result<startConfig> decodeStartConfig(std::string_view json);

// Starts the pipeline for `configJSON` on a background task; returns "ok".
std::string goStartGame(const std::string& configJSON);

// The pipeline itself: every stage in order, reporting through log, status
// and progress events, and exactly one window.onDone as its last event.
void startGameAsync(const std::string& configJSON);

}  // namespace jev
