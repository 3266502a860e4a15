/*
 * Splits a game's output chunks into lines under one mutex and passes each finished line to
 * addLine. addLine writes the line to the optional log file until the byte limit, keeps it in a
 * rolling window of kGameLinesKept lines, and queues it for the page. The page queue is bounded by
 * both line count and bytes: when it overflows, the oldest lines are dropped and counted.
 * takePending hands the queue over, with a note of that count first, and resets it. finish flushes
 * a last line that has no line end.
 */
#include "core/game_output.h"

#include "base/log.h"
#include "base/text.h"
#include "core/fs.h"

namespace jev {
namespace {

// A line the game never ends is taken as one once it is this long (it is cut
// to the line limit then): memory stays bounded whatever the game prints.
constexpr size_t kLongestPartial = 64 * 1024;

}  // namespace

// An empty path means no file; a file that cannot be opened is logged and the output is still kept
// in memory.
GameOutput::GameOutput(const std::string& logPath, int64_t fileLimit) : fileLimit_(fileLimit) {
  if (logPath.empty()) return;
  if (Result<platform::File> f = platform::openFile(logPath, platform::OpenMode::ReadWriteFresh); f) {
    file_ = std::move(*f);
  } else {
    logLine("无法写入游戏输出文件: " + f.error().message());
  }
}

void GameOutput::add(std::string_view chunk) {
  std::lock_guard lock(mu_);
  for (char c : chunk) {
    if (c == '\n') {
      // A "\r\n" ending gives the same line as "\n" alone.
      if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
      addLine(std::move(partial_));
      // The moved-from string is cleared so that the next line starts empty.
      partial_.clear();
    } else {
      partial_.push_back(c);
      // For example, 70 KiB with no newline gives one line of 65536 bytes, and the remaining 6 KiB
      // carries on as the start of the next line.
      if (partial_.size() >= kLongestPartial) {
        addLine(std::move(partial_));
        partial_.clear();
      }
    }
  }
}

void GameOutput::finish() {
  std::lock_guard lock(mu_);
  // Nothing is added when the output ended with a line end.
  if (!partial_.empty()) addLine(std::move(partial_));
  partial_.clear();
}

void GameOutput::note(std::string_view line) {
  std::lock_guard lock(mu_);
  addLine("[JEV] " + std::string(line));
}

void GameOutput::addLine(std::string raw) {
  // A stack trace's tabs stay readable; every other control character is escaped.
  std::string line = logSafe(replaceAll(std::move(raw), "\t", "    "));
  if (file_.isOpen() && !fileFull_) {
    std::string row = line + "\n";
    // Example: with 8 MiB as the limit and 10 bytes left, a 20-byte row is replaced by the notice
    // row, and fileFull_ stops every later write.
    if (written_ + static_cast<int64_t>(row.size()) > fileLimit_) {
      fileFull_ = true;
      row = strfmt("[JEV] 游戏输出超过 %lld 字节，其余部分不再写入此文件\n", static_cast<long long>(fileLimit_));
    }
    // A file that stops taking lines leaves the page's copy as it is.
    if (file_.writeAll(row.data(), row.size())) written_ += static_cast<int64_t>(row.size());
  }
  kept_.push_back(line);
  // kept_ never holds more than kGameLinesKept lines.
  if (kept_.size() > kGameLinesKept) kept_.pop_front();
  pendingBytes_ += line.size();
  pending_.push_back(std::move(line));
  // Both limits are enforced: the 1001st waiting line drops the oldest and sets dropped_ to 1, and
  // so does a batch past 256 KiB.
  while (pending_.size() > kGamePendingLines || pendingBytes_ > kGamePendingBytes) {
    pendingBytes_ -= pending_.front().size();
    pending_.pop_front();
    ++dropped_;
  }
}

std::vector<std::string> GameOutput::takePending() {
  std::lock_guard lock(mu_);
  std::vector<std::string> out;
  // The note of how many lines were dropped comes before the surviving lines.
  if (dropped_ > 0) out.push_back(strfmt("[JEV] …（输出过快，略去 %zu 行）", dropped_));
  out.insert(out.end(), std::make_move_iterator(pending_.begin()), std::make_move_iterator(pending_.end()));
  pending_.clear();
  pendingBytes_ = 0;
  dropped_ = 0;
  return out;
}

std::vector<std::string> GameOutput::lastLines(size_t count) const {
  std::lock_guard lock(mu_);
  // A count larger than what is kept returns every kept line.
  size_t from = kept_.size() > count ? kept_.size() - count : 0;
  return std::vector<std::string>(kept_.begin() + static_cast<std::ptrdiff_t>(from), kept_.end());
}

std::string GameOutput::text() const {
  std::lock_guard lock(mu_);
  std::string out;
  for (const std::string& l : kept_) out += l + "\n";
  return out;
}

std::string gameLogPath(const std::string& launcherLog, const std::string& version) {
  // An empty result is what the GameOutput constructor takes as no file.
  if (launcherLog.empty()) return "";
  // Example: "/x/logs/launcher.log" and version "1.20" give "/x/logs/game-1.20.log".
  return joinPath(dirName(launcherLog), "game-" + version + ".log");
}

}  // namespace jev
