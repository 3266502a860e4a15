// The launcher's log file across runs: it is appended to, so it is turned
// over before it grows past a few megabytes.
#pragma once

#include <cstdint>
#include <string>

namespace jev {

// How large the log may be when the launcher starts, and how many older logs are kept.
inline constexpr int64_t kLogRotateBytes = 4 * 1024 * 1024;
inline constexpr int kLogsKept = 3;

// When the file at `path` is larger than `maxBytes`, it becomes `path`.1,
// `path`.1 becomes `path`.2 and so on; the one beyond `keep` is removed.
// Anything that cannot be moved stays where it is (the log is then appended
// to as before): a log is never a reason not to start.
void rotateLogFile(const std::string& path, int64_t maxBytes = kLogRotateBytes, int keep = kLogsKept);

}  // namespace jev
