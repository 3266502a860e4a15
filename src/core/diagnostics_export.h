// The diagnostics file a player sends when asking for help: one ZIP with the
// logs, the version, the mods and the machine, and no secret in it.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "core/settings.h"

namespace jev {

struct DiagnosticsRequest {
  std::string versionID;
  Settings settings;        // the settings in use, secrets in the clear (they are removed)
  std::string launcherLog;  // the launcher's log file, "" when there is none
  std::string destDir;      // the folder the ZIP goes to
};

// Writes "jev-diagnostics-<version>-<time>.zip" into destDir: the tails of
// the launcher's log and the version's logs/latest.log, its newest crash
// report, its version JSON, its mods (name, size, SHA-1), the machine
// (system, memory, Java) and the settings without the tokens and the
// account id. Every entry is redacted with redactSecrets. Returns the ZIP's
// path. Blocks while it reads and hashes.
Result<std::string> exportDiagnostics(const DiagnosticsRequest& request);

// `text` with each of `secrets` (those of 8 characters or more) and every
// token-like value replaced: the value after "--accessToken", token fields
// of JSON or form text, Bearer credentials and JSON Web Tokens.
std::string redactSecrets(const std::string& text, const std::vector<std::string>& secrets);

}  // namespace jev
