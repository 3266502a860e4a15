// The launcher's log: plain "[JEV] message" lines on standard output.
#pragma once

#include <string>
#include <string_view>

namespace jev {

// The longest message one log line carries; the rest is cut and marked.
inline constexpr size_t kMaxLogLineBytes = 8 * 1024;

// Writes "[JEV] " + message + "\n" to standard output and flushes it. The
// message goes through logSafe first, so text from outside (a file or player
// name) can neither forge lines nor make one line huge. Safe from any thread;
// lines of concurrent callers never interleave.
void logLine(std::string_view message);

// `message` as one line: control characters written as escapes ("\n", "\t",
// "\x1b"), cut to kMaxLogLineBytes.
std::string logSafe(std::string_view message);

}  // namespace jev
