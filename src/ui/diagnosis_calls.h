// The diagnostics file, asked for from the crash notice.
#pragma once

#include <string>

namespace jev {

// Writes the diagnostics ZIP of version `id` (core/diagnostics_export) into
// the game directory's "downloads" folder, with the settings in use and the
// launcher's log: the ZIP's path, or the error object. Blocks while it reads
// and hashes; the binding runs it off the UI thread.
std::string goExportDiagnostics(const std::string& id);

}  // namespace jev
