// Watching a started game without making the launch wait for it: the page
// learns that it runs, sees what it prints and, when it ends, how (a crash
// with its last output).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <optional>

#include "core/diagnosis.h"
#include "platform/process.h"

namespace jev {

struct GameRun {
  std::string job;
  std::string version;
  std::string gameDir;
  std::string loader;      // "Fabric", "Forge", ..., "Vanilla"; "" when unknown
  std::string nativesDir;  // the run's own natives, removed when it ends; "" none
  std::string runKey;      // the claim (claimVersionRun) released when it ends; "" none
};

// Whether a game that ended with `exitCode` crashed: a code other than 0, or
// a crash report it wrote. A quick end with 0 is an ordinary exit.
bool gameCrashed(int exitCode, bool wroteCrashReport);

// The last `count` lines of the game's output `text`; the launcher's own
// "[JEV]" lines and empty ones are left out.
std::vector<std::string> lastGameLines(std::string_view text, size_t count);

// The diagnosis as the page gets it: {cause, title, advice, lines, action,
// subject}, or null.
nlohmann::ordered_json diagnosisJSON(const std::optional<Diagnosis>& d);

// What names one version's runs: its id under the game's root folder.
std::string versionRunKey(const std::string& rootDir, const std::string& id);

// Claims a run of the version `key` names before it starts: false when one
// runs (or is starting) already, unless `again`. Every claim that is true is
// released once, by releaseVersionRun or by the watch of the run's game.
bool claimVersionRun(const std::string& key, bool again);
void releaseVersionRun(const std::string& key);

// Pushes onGameStarted now and, from threads of its own, the game's output
// (onGameOutput, in batches about every 100 ms, each line made safe; also
// written to its log file beside the launcher's, with a size limit) and, once
// it ends, onGameExit with the exit code, the seconds it ran, whether it
// crashed, its last output lines and, for a crash, the likely cause
// (core/diagnosis). Then removes the run's natives and releases its claim.
void watchGame(const platform::Child& game, GameRun run);

}  // namespace jev
