/*
 * Linux values of the system constants, and the machine queries built on kernel calls, sysconf and
 * fixed files; the queries that can fail return "" or 0 rather than an error.
 */
#include "platform/system.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace jev::platform {

const char* const kClasspathSeparator = ":";
const char kPathListSeparator = ':';
const char* const kNativesOS = "linux";
const char* const kNativeLibSuffix = ".so";
#if defined(__x86_64__)
const char* const kRulesArch = "x86_64";
#elif defined(__aarch64__)
const char* const kRulesArch = "arm64";
#elif defined(__i386__)
const char* const kRulesArch = "x86";
#else
const char* const kRulesArch = "";
#endif
const char* const kRuntimePlatform = "linux";
const char* const kJavaExecutable = "java";
const char* const kGameJavaExecutable = "java";

std::string machineID() {
  // The first file that yields a non-empty word wins, /etc before the D-Bus copy; `in >> id` stops
  // at whitespace, so the trailing newline is dropped.
  for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::ifstream in(file);
    std::string id;
    if (in >> id && !id.empty()) return id;
  }
  char host[256] = {0};
  // Passing one byte less than the zeroed buffer keeps its last byte zero, so a cut-off name still
  // ends.
  if (::gethostname(host, sizeof host - 1) == 0) return host;
  return "";
}

std::string osVersion() {
  struct utsname u;
  if (uname(&u) != 0) return "";
  return u.release;
}

std::vector<std::string> javaSearchRoots() {
  std::vector<std::string> roots = {"/usr/lib/jvm", "/usr/java", "/opt/java", "/opt/jdk"};
  if (const char* home = std::getenv("HOME"); home && *home) {
    roots.push_back(std::string(home) + "/.sdkman/candidates/java");
    roots.push_back(std::string(home) + "/.jdks");
  }
  return roots;
}

int64_t totalMemoryMB() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long size = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || size <= 0) return 0;
  // Multiplied in 64 bits before dividing: 4,194,304 pages of 4096 bytes give 16384.
  return static_cast<int64_t>(pages) * size / (1024 * 1024);
}

}  // namespace jev::platform
