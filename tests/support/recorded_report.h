// A start's reports as a test reads them: every log line, status and progress
// the start told the player, in order. Any thread may report while a test reads.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/start_report.h"

namespace jev::test {

class RecordedReport : public StartReport {
 public:
  void log(std::string_view line) override { add("log", line); }
  void status(std::string_view text) override { add("status", text); }
  void progress(int pct, std::string_view label) override {
    add("progress", std::to_string(pct) + " " + std::string(label));
  }

  // Every report as "log: LINE", "status: TEXT" or "progress: PCT LABEL", in order.
  std::vector<std::string> events() const;
  // The texts of one kind ("log", "status", "progress"), in order.
  std::vector<std::string> all(const std::string& kind) const;
  std::vector<std::string> logs() const { return all("log"); }
  std::vector<std::string> statuses() const { return all("status"); }
  // Whether a log line is `line`, or starts with `prefix`.
  bool has(const std::string& line) const;
  bool hasStarting(const std::string& prefix) const;
  // Position in events() of the first report of `kind` starting with `prefix`; -1 when none.
  int first(const std::string& kind, const std::string& prefix) const;
  // Every report, for a failure message.
  std::string printed() const;

 private:
  void add(const std::string& kind, std::string_view text);

  mutable std::mutex mu_;
  std::vector<std::string> events_;
};

}  // namespace jev::test
