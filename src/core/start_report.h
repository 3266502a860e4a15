// How a game start tells the player what it is doing. The user interface
// implements it; core code calls it from the start's own thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/process.h"

namespace jev {

class StartReport {
 public:
  virtual ~StartReport() = default;
  // A line for the player; it also goes to the log.
  virtual void log(std::string_view line) = 0;
  // The short text of the current stage.
  virtual void status(std::string_view text) = 0;
  // `pct` (normally 0..100) of the work named `label`.
  virtual void progress(int pct, std::string_view label) = 0;
  // The game runs as `game` in `gameDir` with its libraries in `nativesDir`
  // (the run's own). The receiver owns the child: it reads its output, waits
  // for it and then removes `nativesDir`; this default does only that.
  virtual void gameStarted(const platform::Child& game, const std::string& gameDir, const std::string& nativesDir);
};

}  // namespace jev
