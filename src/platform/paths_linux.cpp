/*
 * Linux answers to the path questions. The executable path comes from the /proc/self/exe link
 * unless a test has set an override, which a mutex guards. The data directory comes from an
 * absolute XDG_DATA_HOME, else HOME, else the password entry. Writability comes from faccessat
 * checked against the effective IDs.
 */
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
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
  // readlink writes no terminator, so the string is built from the returned length n.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  return std::string(buf, static_cast<size_t>(n));
}

void overrideExecutablePathForTests(std::string path) {
  std::lock_guard lock(overrideMu);
  pathOverride = std::move(path);
}

std::string nativePath(std::string path) { return path; }

std::string tempDir() {
  const char* t = std::getenv("TMPDIR");
  return (t && *t) ? t : "/tmp";
}

bool isAbsolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string userDataDir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/jev-launcher";
  std::string home;
  if (const char* h = std::getenv("HOME"); h && *h) {
    home = h;
  } else if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_dir) {
    home = pw->pw_dir;
  }
  return home + "/.local/share/jev-launcher";
}

bool isWritableDir(const std::string& dir) {
  // The effective user is the one whose writes would fail.
  if (faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return true;
  // Only permission or read-only refusals count as unwritable; a missing directory (ENOENT) or any
  // other error returns true.
  return errno != EACCES && errno != EROFS && errno != EPERM;
}

}  // namespace jev::platform
