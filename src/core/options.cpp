/*
 * Makes the game start in Chinese, with onboarding and the tutorial skipped, by putting three
 * fixed lines into options.txt. A missing file is created holding only those lines. In an existing
 * file, matching lines are replaced, absent ones are appended, and the file is written back
 * atomically.
 */
#include "core/options.h"

#include <filesystem>
#include <vector>

#include "core/fs.h"
#include "base/log.h"
#include "base/text.h"

namespace jev {
namespace {

constexpr const char* kLang = "lang:zh_CN";
constexpr const char* kOnboard = "onboardAccessibility:false";
constexpr const char* kTutorial = "tutorialStep:none";

}  // namespace

Status ApplyDefaultOptions(const std::string& gameDir) {
  if (gameDir.empty()) return Status();
  std::string path = joinPath(gameDir, "options.txt");

  std::error_code ec;
  // symlink_status does not follow links, so a dangling link counts as present and goes down the
  // read path.
  if (std::filesystem::symlink_status(toPath(path), ec).type() == std::filesystem::file_type::not_found) {
    std::string text = std::string(kLang) + "\n" + kOnboard + "\n" + kTutorial + "\n";
    if (Status s = writeFileAtomic(path, text); !s) return s;
    logLine("已创建 options.txt（中文）: " + path);
    return Status();
  }
  Result<std::string> text = readFile(path);
  if (!text) return text.error();
  std::vector<std::string> lines = split(*text, '\n');

  bool hasLang = false, hasOnboard = false, hasTutorial = false;
  for (std::string& line : lines) {
    std::string t = trimSpace(line);
    // Matching uses the trimmed line, but the whole line is replaced; a "language:" line also
    // becomes the lang line, and every matching line is rewritten, not only the first.
    if (startsWith(t, "lang:") || startsWith(t, "language:")) {
      line = kLang;
      hasLang = true;
    } else if (startsWith(t, "onboardAccessibility:")) {
      line = kOnboard;
      hasOnboard = true;
    } else if (startsWith(t, "tutorialStep:")) {
      line = kTutorial;
      hasTutorial = true;
    }
  }
  if (!hasLang) lines.push_back(kLang);
  if (!hasOnboard) lines.push_back(kOnboard);
  if (!hasTutorial) lines.push_back(kTutorial);

  if (Status s = writeFileAtomic(path, join(lines, "\n")); !s) return s;
  logLine("options.txt 已设置为中文: " + path);
  return Status();
}

}  // namespace jev
