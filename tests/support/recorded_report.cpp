/*
 * Records StartReport callbacks as "kind: text" strings under a mutex, so reports from any thread
 * land in one ordered list. Every query copies the list under the lock and then scans the copy
 * without holding it.
 */
#include "support/recorded_report.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace jev::test {

void RecordedReport::add(const std::string& kind, std::string_view text) {
  std::lock_guard lock(mu_);
  events_.push_back(kind + ": " + std::string(text));
}

std::vector<std::string> RecordedReport::events() const {
  std::lock_guard lock(mu_);
  return events_;
}

std::vector<std::string> RecordedReport::all(const std::string& kind) const {
  std::vector<std::string> out;
  for (const std::string& e : events())
    if (e.rfind(kind + ": ", 0) == 0) out.push_back(e.substr(kind.size() + 2));
  return out;
}

bool RecordedReport::has(const std::string& line) const {
  std::vector<std::string> l = logs();
  return std::find(l.begin(), l.end(), line) != l.end();
}

bool RecordedReport::hasStarting(const std::string& prefix) const { return first("log", prefix) >= 0; }

int RecordedReport::first(const std::string& kind, const std::string& prefix) const {
  std::vector<std::string> e = events();
  for (size_t i = 0; i < e.size(); i++)
    if (e[i].rfind(kind + ": " + prefix, 0) == 0) return static_cast<int>(i);
  return -1;
}

std::string RecordedReport::printed() const { return ::testing::PrintToString(events()); }

}  // namespace jev::test
