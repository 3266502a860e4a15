// A stage's report held back until the stages before it have been shown, so
// stages that run at the same time still reach the player in their order.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/start_report.h"

namespace jev {

class HeldReport : public StartReport {
 public:
  explicit HeldReport(StartReport& out) : out_(out) {}

  void log(std::string_view line) override;
  void status(std::string_view text) override;
  // While held, a run of progress reports keeps only its latest: the player
  // sees where the stage is, not a replay.
  void progress(int pct, std::string_view label) override;

  // Passes on what was held, in order, and every later report at once.
  // Reports pass on one at a time, from whichever thread makes them.
  void release();
  // Forgets what was held and passes nothing on from now: the stage's
  // reports are not wanted (the start ended before its turn).
  void discard();

 private:
  enum class Kind { Log, Status, Progress };
  struct Event {
    Kind kind;
    std::string text;
    int pct = 0;
  };
  enum class Mode { Held, Live, Dropped };

  void add(Event e);
  void pass(const Event& e);

  StartReport& out_;
  std::mutex mu_;
  Mode mode_ = Mode::Held;
  std::vector<Event> held_;
};

}  // namespace jev
