// Install and launch a version: the bound call and its background task.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "core/start_game.h"

namespace jev {

// Absent keys leave fields empty; a known key of the wrong type is an error.
Result<startConfig> decodeStartConfig(std::string_view json);

// Starts the pipeline for `configJSON` on a background task; returns "ok".
std::string goStartGame(const std::string& configJSON);

// The pipeline itself: the start of the game, reporting to the page through
// log, status and progress events, and exactly one window.onDone as its last
// event.
void startGameAsync(const std::string& configJSON);

}  // namespace jev
