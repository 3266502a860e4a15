#include "ui/game_watch.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "base/log.h"
#include "base/text.h"
#include "core/fs.h"
#include "core/game_output.h"
#include "core/log_files.h"
#include "core/natives.h"
#include "platform/output.h"
#include "ui/page_events.h"

namespace jev {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kTailLines = 20;
// How often the page is given the lines that came.
constexpr auto kPushEvery = std::chrono::milliseconds(100);
// How long output may still come after the game ended (a child it started may
// hold the pipe open much longer).
constexpr auto kDrainAfterExit = std::chrono::seconds(2);
// A version's game log of the previous runs kept beside the current one.
constexpr int kGameLogsKept = 2;

std::mutex runsMu;
std::multiset<std::string> runs;

nlohmann::ordered_json runJSON(const GameRun& run) {
  return {{"job", run.job}, {"version", run.version}, {"gameDir", run.gameDir}};
}

// One watched run: what the reader, the waiter and the pusher share.
struct Watch {
  GameOutput output;
  std::mutex mu;
  std::condition_variable changed;
  bool drained = false;
  bool exited = false;
  int code = -1;
  Clock::time_point exitedAt;
  explicit Watch(const std::string& logPath) : output(logPath) {}
};

void pushPending(Watch& w, const std::string& job) {
  std::vector<std::string> lines = w.output.takePending();
  if (!lines.empty()) uiGameOutput(job, lines);
}

}  // namespace

nlohmann::ordered_json diagnosisJSON(const std::optional<Diagnosis>& d) {
  if (!d) return nullptr;
  return {{"cause", d->cause}, {"title", d->title},   {"advice", d->advice},
          {"lines", d->lines}, {"action", d->action}, {"subject", d->subject}};
}

bool gameCrashed(int exitCode, bool wroteCrashReport) { return exitCode != 0 || wroteCrashReport; }

std::vector<std::string> lastGameLines(std::string_view text, size_t count) {
  std::vector<std::string> lines;
  for (std::string line : split(text, '\n')) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (trimSpace(line).empty() || line.rfind("[JEV]", 0) == 0) continue;
    lines.push_back(std::move(line));
  }
  if (lines.size() > count) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
  return lines;
}

std::string versionRunKey(const std::string& rootDir, const std::string& id) {
  return absolutePath(rootDir) + "\n" + id;
}

bool claimVersionRun(const std::string& key, bool again) {
  std::lock_guard lock(runsMu);
  if (!again && runs.count(key) > 0) return false;
  runs.insert(key);
  return true;
}

void releaseVersionRun(const std::string& key) {
  std::lock_guard lock(runsMu);
  if (auto it = runs.find(key); it != runs.end()) runs.erase(it);
}

void watchGame(const platform::Child& game, GameRun run) {
  const std::string logPath = gameLogPath(platform::outputPath(), run.version);
  if (!logPath.empty()) rotateLogFile(logPath, 0, kGameLogsKept);
  auto w = std::make_shared<Watch>(logPath);
  // Files the game writes from here on are this run's; a second early for
  // file systems with coarse times.
  const auto since = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(1);
  nlohmann::ordered_json started = runJSON(run);
  started["log"] = logPath;
  uiGameStarted(started);
  if (!logPath.empty()) logLine("游戏 " + run.version + " 的输出写入 " + logPath);

  std::thread([game, w] {
    platform::readChildOutput(game, [&](std::string_view chunk) { w->output.add(chunk); });
    w->output.finish();
    std::lock_guard lock(w->mu);
    w->drained = true;
    w->changed.notify_all();
  }).detach();
  std::thread([game, w] {
    int code = platform::waitChild(game);
    std::lock_guard lock(w->mu);
    w->exited = true;
    w->code = code;
    w->exitedAt = Clock::now();
    w->changed.notify_all();
  }).detach();

  std::thread([w, run = std::move(run), since] {
    const auto startedAt = Clock::now();
    // The page gets the lines in batches until the output has ended (or the
    // game has, and what it left in the pipe had its time).
    for (;;) {
      bool last;
      {
        std::unique_lock lock(w->mu);
        w->changed.wait_for(lock, kPushEvery, [&] { return w->drained; });
        last = w->drained || (w->exited && Clock::now() - w->exitedAt > kDrainAfterExit);
      }
      pushPending(*w, run.job);
      if (last) break;
    }
    int code;
    Clock::time_point endedAt;
    {
      std::unique_lock lock(w->mu);
      w->changed.wait(lock, [&] { return w->exited; });
      code = w->code;
      endedAt = w->exitedAt;
    }
    double seconds = std::chrono::duration<double>(endedAt - startedAt).count();
    const std::string exitLine = strfmt("游戏已退出，退出码 %d，运行 %.1f 秒", code, seconds);
    w->output.note(exitLine);
    pushPending(*w, run.job);
    logLine("游戏 " + run.version + " " + exitLine);

    CrashEvidence evidence = gatherEvidence(run.gameDir, w->output.text(), run.loader, since);
    bool crashed = gameCrashed(code, !evidence.crashReport.empty());
    std::optional<Diagnosis> diagnosis = crashed ? diagnose(evidence) : std::nullopt;
    if (diagnosis) logLine("可能的原因: " + diagnosis->title);
    if (!run.nativesDir.empty()) removeRunNatives(run.nativesDir);
    if (!run.runKey.empty()) releaseVersionRun(run.runKey);
    nlohmann::ordered_json j = runJSON(run);
    j["code"] = code;
    j["seconds"] = static_cast<int64_t>(seconds);
    j["crashed"] = crashed;
    j["lines"] = crashed ? lastGameLines(w->output.text(), kTailLines) : std::vector<std::string>{};
    j["diagnosis"] = diagnosisJSON(diagnosis);
    uiGameExit(j);
  }).detach();
}

}  // namespace jev
