// A job's reports as the page's log, status and progress events; a started
// game is watched under the job.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/start_report.h"
#include "core/version.h"

namespace jev {

class PageReport : public StartReport {
 public:
  // `loader` as the game watch takes it ("" when unknown); `runKey` the
  // version's claim (claimVersionRun) that the started game's watch takes over.
  PageReport(std::string job, std::string version, std::string loader = "", std::string runKey = "")
      : job_(std::move(job)), version_(std::move(version)), loader_(std::move(loader)), runKey_(std::move(runKey)) {}
  void log(std::string_view line) override;
  void status(std::string_view text) override;
  void progress(int pct, std::string_view label) override;
  void gameStarted(const platform::Child& game, const std::string& gameDir, const std::string& nativesDir) override;
  // Whether a game was started (and is watched) under this report.
  bool gameRuns() const { return gameRuns_; }

 private:
  std::string job_;
  std::string version_;
  std::string loader_;
  std::string runKey_;
  bool gameRuns_ = false;
};

// The entry `id` of the fetched version list, if it is there.
std::optional<VersionEntry> listedVersion(const std::string& id);

}  // namespace jev
