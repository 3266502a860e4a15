// Where the process's standard output and standard error go.
#pragma once

#include <string>
#include <string_view>

namespace jev::platform {

// From here on standard output and standard error append to the file at
// `path` (created 0644); child processes inherit both. The standard error the
// process started with stays reachable through writeStartStderr. False, with
// nothing changed, when the file cannot be opened.
bool redirectOutputTo(const std::string& path);

// The file standard output was redirected to; "" when there was none.
std::string outputPath();

// Writes `text` to the standard error the process started with, also after a
// redirection (does nothing when there was none).
void writeStartStderr(std::string_view text);

}  // namespace jev::platform
