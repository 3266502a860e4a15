/*
 * Connects a TestHost to the launcher's bindings and version list and drives one start through
 * goStartGame. bindStarts registers the bindings, points the bridge at the host and replaces the
 * shared version list under the app state's lock. unbindStarts clears the bridge host and empties
 * the list. SetUp binds only when WorldSuite did not skip the test.
 */
#include "support/start_suite.h"

#include <algorithm>
#include <memory>

#include "ui/app_state.h"
#include "ui/bindings.h"
#include "ui/bridge.h"

namespace jev::test {

void bindStarts(TestHost& host, const std::vector<VersionEntry>& versions) {
  registerBindings(host);
  setBridgeHost(&host);
  AppState& st = appState();
  std::lock_guard lock(st.mu);
  st.versions = std::make_shared<std::vector<VersionEntry>>(versions);
}

void unbindStarts() {
  setBridgeHost(nullptr);
  AppState& st = appState();
  std::lock_guard lock(st.mu);
  st.versions = std::make_shared<std::vector<VersionEntry>>();
}

void StartSuite::SetUp() {
  WorldSuite::SetUp();
  if (!IsSkipped()) bindStarts(host_, world_->entries());
}

void StartSuite::TearDown() { unbindStarts(); }

std::vector<std::string> StartSuite::runStart(const std::string& configText, bool toEnd) {
  auto isDone = [](const std::string& s) { return s.rfind("window.onDone && window.onDone(", 0) == 0; };
  // Scripts pushed before this call are excluded by index, so an earlier run's onDone cannot end
  // this wait.
  const size_t before = host_.scripts().size();
  EXPECT_EQ(host_.call("goStartGame", nlohmann::json::array({configText}).dump()), "\"ok\"");
  EXPECT_TRUE(host_.waitFor(
      [&](const std::vector<std::string>& s) { return std::any_of(s.begin() + before, s.end(), isDone); }, 240));
  // Lets the UI thread finish queued work, so the snapshot holds every script the run pushed.
  host_.drain();
  std::vector<std::string> all = host_.scripts();
  std::vector<std::string> run(all.begin() + before, all.end());
  const bool started = std::any_of(run.begin(), run.end(), [](const std::string& s) {
    return s == "window.onLog && window.onLog(\"游戏进程已拉起 ✔\")";
  });
  // Only runs that pushed this exact launch log line wait for onGameExit; a run that failed before
  // launching never sends one.
  if (toEnd && started) {
    EXPECT_TRUE(host_.waitForGameExit(before));
  }
  return run;
}

nlohmann::json StartSuite::config(const std::string& version, const std::string& gameDir) {
  return nlohmann::json{{"version", version}, {"loader", "Vanilla"}, {"player", "Steve"}, {"gameDir", gameDir},
                        {"maxMem", 1024},     {"minMem", 256},       {"isolate", false}};
}

}  // namespace jev::test
