#include "ui/game_watch.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/log.h"
#include "base/text.h"
#include "platform/output.h"
#include "ui/page_events.h"

namespace jev {
namespace {

constexpr size_t kTailLines = 20;
// Enough of the log's end for the last lines, however much the game wrote.
constexpr std::streamoff kTailBytes = 64 * 1024;

std::streamoff fileSize(const std::string& path) {
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  return f ? static_cast<std::streamoff>(f.tellg()) : 0;
}

// What was appended to `path` after `from`, at most its last kTailBytes.
std::string readSince(const std::string& path, std::streamoff from) {
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  if (!f) return "";
  std::streamoff end = f.tellg();
  if (end <= from) return "";
  std::streamoff start = std::max(from, end - kTailBytes);
  f.seekg(start);
  std::string text(static_cast<size_t>(end - start), '\0');
  f.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(f.gcount()));
  return text;
}

nlohmann::ordered_json runJSON(const GameRun& run) {
  return {{"job", run.job}, {"version", run.version}, {"gameDir", run.gameDir}};
}

}  // namespace

nlohmann::ordered_json diagnosisJSON(const std::optional<Diagnosis>& d) {
  if (!d) return nullptr;
  return {{"cause", d->cause}, {"title", d->title},   {"advice", d->advice},
          {"lines", d->lines}, {"action", d->action}, {"subject", d->subject}};
}

bool gameCrashed(int exitCode, double seconds) { return exitCode != 0 || seconds < kCrashWindowSeconds; }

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

void watchGame(const platform::Child& game, GameRun run) {
  const std::string log = platform::outputPath();
  const std::streamoff from = log.empty() ? 0 : fileSize(log);
  // Files the game writes from here on are this run's; a second early for
  // file systems with coarse times.
  const auto since = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(1);
  uiGameStarted(runJSON(run));
  std::thread([game, run = std::move(run), log, from, since] {
    auto started = std::chrono::steady_clock::now();
    int code = platform::waitChild(game);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::string output = log.empty() ? "" : readSince(log, from);
    CrashEvidence evidence = gatherEvidence(run.gameDir, output, run.loader, since);
    bool crashed = gameCrashed(code, seconds) || !evidence.crashReport.empty();
    logLine(strfmt("游戏 %s 已退出，退出码 %d，运行 %.1f 秒", run.version.c_str(), code, seconds));
    std::optional<Diagnosis> diagnosis = crashed ? diagnose(evidence) : std::nullopt;
    if (diagnosis) logLine("可能的原因: " + diagnosis->title);
    nlohmann::ordered_json j = runJSON(run);
    j["code"] = code;
    j["seconds"] = static_cast<int64_t>(seconds);
    j["crashed"] = crashed;
    j["lines"] = crashed ? lastGameLines(output, kTailLines) : std::vector<std::string>{};
    j["diagnosis"] = diagnosisJSON(diagnosis);
    uiGameExit(j);
  }).detach();
}

}  // namespace jev
