// Watching a started game without making the launch wait for it: the page
// learns that it runs and, when it ends, how (a crash with its last output).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <optional>

#include "core/diagnosis.h"
#include "platform/process.h"

namespace jev {

// A game that ends within this time counts as crashed whatever its code.
constexpr double kCrashWindowSeconds = 10.0;

struct GameRun {
  std::string job;
  std::string version;
  std::string gameDir;
  std::string loader;  // "Fabric", "Forge", ..., "Vanilla"; "" when unknown
};

// Whether a game that ended with `exitCode` after `seconds` crashed.
bool gameCrashed(int exitCode, double seconds);

// The last `count` lines of the game's part of the log, `text` being what was
// appended since it started; the launcher's own "[JEV]" lines are left out.
std::vector<std::string> lastGameLines(std::string_view text, size_t count);

// The diagnosis as the page gets it: {cause, title, advice, lines, action,
// subject}, or null.
nlohmann::ordered_json diagnosisJSON(const std::optional<Diagnosis>& d);

// Pushes onGameStarted now and, from a thread of its own that waits
// for `game`, onGameExit with the exit code, the seconds it ran,
// whether it crashed (a crash report written during the run counts), its
// last output lines and, for a crash, the likely cause (core/diagnosis).
void watchGame(const platform::Child& game, GameRun run);

}  // namespace jev
