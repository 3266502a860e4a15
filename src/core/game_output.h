// What a running game prints, taken line by line with bounds everywhere: the
// last lines in memory (for the page and a crash's diagnosis), a file with a
// size limit, and the lines not yet shown to the page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace jev {

// The last lines of a run kept in memory.
inline constexpr size_t kGameLinesKept = 2000;
// How many bytes of output the run's log file takes; the rest is counted only.
inline constexpr int64_t kGameLogBytes = 8 * 1024 * 1024;
// The most lines, and bytes, waiting for the page at once; older ones are
// dropped and counted.
inline constexpr size_t kGamePendingLines = 1000;
inline constexpr size_t kGamePendingBytes = 256 * 1024;

// One run's output. Safe from several threads (the reader of the pipe, the
// pusher of the page's batches, the watch of the exit).
class GameOutput {
 public:
  // `logPath` "": no file. An existing file there is replaced.
  explicit GameOutput(const std::string& logPath, int64_t fileLimit = kGameLogBytes);

  // A piece of output as read: every complete line is made one safe line
  // (control characters escaped, cut like the launcher's own lines).
  void add(std::string_view chunk);
  // The last line, also without its line end; and `line` of the launcher's
  // own (an exit line), after the game's.
  void finish();
  void note(std::string_view line);

  // The lines not yet handed out, oldest first; when some were dropped, a
  // first line says how many.
  std::vector<std::string> takePending();
  // The last `count` lines kept.
  std::vector<std::string> lastLines(size_t count) const;
  // The kept lines as one text, one line each.
  std::string text() const;

 private:
  void addLine(std::string line);

  mutable std::mutex mu_;
  std::string partial_;
  std::deque<std::string> kept_;
  std::deque<std::string> pending_;
  size_t pendingBytes_ = 0;
  size_t dropped_ = 0;
  platform::File file_;
  int64_t fileLimit_;
  int64_t written_ = 0;
  bool fileFull_ = false;
};

// Where the game output of a run of `version` goes: beside the launcher's
// log at `launcherLog` ("" when the launcher has none: no file).
std::string gameLogPath(const std::string& launcherLog, const std::string& version);

}  // namespace jev
