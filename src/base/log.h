// The launcher's log: plain "[JEV] message" lines on standard output.
#pragma once

#include <string_view>

namespace jev {

// Writes "[JEV] " + message + "\n" to standard output and flushes it.
// Safe from any thread; lines of concurrent callers never interleave.
void logLine(std::string_view message);

}  // namespace jev
