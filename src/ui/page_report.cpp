/*
 * Forwards a job's reports to the page's events tagged with its job, and hands a started game to
 * the watch under the job's version, loader and run key.
 */
#include "ui/page_report.h"

#include <memory>
#include <mutex>
#include <vector>

#include "ui/app_state.h"
#include "ui/bridge.h"
#include "ui/game_watch.h"

namespace jev {

void PageReport::log(std::string_view line) { uiLog(line); }

void PageReport::status(std::string_view text) { uiStatus(text); }

void PageReport::progress(int pct, std::string_view label) { uiJobProgress(job_, pct, label); }

void PageReport::gameStarted(const platform::Child& game, const std::string& gameDir, const std::string& nativesDir) {
  // Set so gameRuns() tells whoever holds runKey_ that the watch now owns it.
  gameRuns_ = true;
  watchGame(game, GameRun{job_, version_, gameDir, loader_, nativesDir, runKey_});
}

std::optional<VersionEntry> listedVersion(const std::string& id) {
  std::shared_ptr<const std::vector<VersionEntry>> list;
  {
    AppState& st = appState();
    std::lock_guard lock(st.mu);
    // Only the shared pointer is copied under st.mu; the search runs on that snapshot unlocked.
    list = st.versions;
  }
  if (list) {
    for (const VersionEntry& e : *list) {
      if (e.ID == id) return e;
    }
  }
  return std::nullopt;
}

}  // namespace jev
