#include "core/options.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/fs.h"
#include "core/log.h"
#include "core/text.h"

namespace jev {
namespace {

constexpr const char* kLang = "lang:zh_CN";
constexpr const char* kOnboard = "onboardAccessibility:false";
constexpr const char* kTutorial = "tutorialStep:none";

std::string_view trimmed(std::string_view s) {
  const char* ws = " \t\r\n\v\f";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

}  // namespace

Status ApplyDefaultOptions(const std::string& gameDir) {
  if (gameDir.empty()) return Status();
  std::string path = joinPath(gameDir, "options.txt");

  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) return Error(strfmt("open %s: %s", path.c_str(), std::strerror(errno)));
    std::string text = std::string(kLang) + "\n" + kOnboard + "\n" + kTutorial + "\n";
    if (Status s = writeFileAtomic(path, text); !s) return s;
    logLine("已创建 options.txt（中文）: " + path);
    return Status();
  }
  std::string text;
  char buf[8192];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      close(fd);
      return Error(strfmt("read %s: %s", path.c_str(), std::strerror(e)));
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  close(fd);

  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }

  bool hasLang = false, hasOnboard = false, hasTutorial = false;
  for (std::string& line : lines) {
    std::string_view t = trimmed(line);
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

  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out.push_back('\n');
    out += lines[i];
  }
  if (Status s = writeFileAtomic(path, out); !s) return s;
  logLine("options.txt 已设置为中文: " + path);
  return Status();
}

}  // namespace jev
