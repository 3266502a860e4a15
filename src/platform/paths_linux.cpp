#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "platform/paths.h"

namespace jev::platform {
namespace {
std::mutex overrideMu;
std::optional<std::string> pathOverride;
}  // namespace

std::string executablePath() {
  {
    std::lock_guard lock(overrideMu);
    if (pathOverride) return *pathOverride;
  }
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  return std::string(buf, static_cast<size_t>(n));
}

void overrideExecutablePathForTests(std::string path) {
  std::lock_guard lock(overrideMu);
  pathOverride = std::move(path);
}

std::string tempDir() {
  const char* t = std::getenv("TMPDIR");
  return (t && *t) ? t : "/tmp";
}

bool isAbsolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

}  // namespace jev::platform
