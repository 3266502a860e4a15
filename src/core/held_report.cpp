/*
 * Each report call becomes an Event, and add dispatches it by mode under mu_: Live passes it to
 * out_, Held stores it, and Dropped ignores it. release replays the stored events in order and
 * then switches to Live. discard empties the store and switches to Dropped for good.
 */
#include "core/held_report.h"

namespace jev {

void HeldReport::log(std::string_view line) { add(Event{Kind::Log, std::string(line)}); }

void HeldReport::status(std::string_view text) { add(Event{Kind::Status, std::string(text)}); }

void HeldReport::progress(int pct, std::string_view label) { add(Event{Kind::Progress, std::string(label), pct}); }

void HeldReport::add(Event e) {
  std::lock_guard lock(mu_);
  switch (mode_) {
    case Mode::Live:
      pass(e);
      return;
    case Mode::Dropped:
      return;
    case Mode::Held:
      // Example: Log, Progress 10, Progress 40 is held as Log, Progress 40; a progress event that
      // follows a log is kept separately.
      if (e.kind == Kind::Progress && !held_.empty() && held_.back().kind == Kind::Progress) {
        held_.back() = std::move(e);
      } else {
        held_.push_back(std::move(e));
      }
      return;
  }
}

void HeldReport::pass(const Event& e) {
  switch (e.kind) {
    case Kind::Log:
      out_.log(e.text);
      break;
    case Kind::Status:
      out_.status(e.text);
      break;
    case Kind::Progress:
      out_.progress(e.pct, e.text);
      break;
  }
}

void HeldReport::release() {
  std::lock_guard lock(mu_);
  // A second release, or a release after discard, does nothing.
  if (mode_ != Mode::Held) return;
  // The replay runs under the lock, so a report arriving from another thread waits and cannot
  // overtake the held ones.
  for (const Event& e : held_) pass(e);
  held_.clear();
  mode_ = Mode::Live;
}

void HeldReport::discard() {
  std::lock_guard lock(mu_);
  held_.clear();
  mode_ = Mode::Dropped;
}

}  // namespace jev
