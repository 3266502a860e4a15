/*
 * Finds a Java of a wanted major version and tells a Java's major version, from its home's release
 * file or else by running it with -version. FindJava tests candidates in turn: JAVA_HOME, each
 * absolute PATH entry, then the platform's search roots. A candidate must be executable and report
 * exactly the wanted major. walk visits a tree depth-first in sorted name order and stops as soon
 * as its callback returns true.
 */
#include "core/java.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "core/fs.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/system.h"

namespace fs = std::filesystem;

namespace jev {
namespace {

// Digits at the start of s, at most nine so the int cannot overflow; -1 when s starts with no
// digit, e.g. "17.0.8" gives 17 and "_202" gives -1.
int leadingNumber(std::string_view s) {
  int n = 0;
  size_t i = 0;
  for (; i < s.size() && i < 9 && s[i] >= '0' && s[i] <= '9'; ++i) n = n * 10 + (s[i] - '0');
  return i == 0 ? -1 : n;
}

// The text between the first pair of double quotes after `key`.
std::string quotedAfter(const std::string& text, std::string_view key) {
  size_t k = text.find(key);
  if (k == std::string::npos) return "";
  size_t a = text.find('"', k + key.size());
  if (a == std::string::npos) return "";
  size_t b = text.find('"', a + 1);
  if (b == std::string::npos) return "";
  return text.substr(a + 1, b - a - 1);
}

constexpr auto kJavaProbeTimeout = std::chrono::seconds(10);

// 0 stands for no stated version and asks for Java 8.
int wanted(int majorVersion) { return majorVersion == 0 ? 8 : majorVersion; }

bool walk(const fs::path& dir, const std::function<bool(const fs::path&)>& visit) {
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  // Entries are sorted before visiting so the order does not depend on the file system; a listing
  // error stops collecting but keeps what was read.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  for (const auto& e : entries) {
    std::error_code sec;
    // symlink_status does not follow a link, so a link is neither descended into nor visited.
    fs::file_status st = e.symlink_status(sec);
    if (sec) continue;
    if (fs::is_directory(st)) {
      if (walk(e.path(), visit)) return true;
    } else if (fs::is_regular_file(st) && e.path().filename() == platform::kJavaExecutable) {
      if (visit(e.path())) return true;
    }
  }
  return false;
}

}  // namespace

bool walkJavas(const std::string& dir, const std::function<bool(const std::string&)>& visit) {
  return walk(toPath(dir), [&](const fs::path& p) { return visit(pathText(p)); });
}

int parseJavaMajor(std::string_view version) {
  int first = leadingNumber(version);
  if (first < 0) return 0;
  // Old "1.x" numbering: "1.8.0_202" gives 1, then the number after the first dot gives 8; a "1"
  // with no positive second number stays 1.
  if (first == 1) {
    size_t dot = version.find('.');
    if (dot != std::string_view::npos) {
      int second = leadingNumber(version.substr(dot + 1));
      if (second > 0) return second;
    }
  }
  return first;
}

int javaMajorVersion(const std::string& javaPath) {
  std::error_code ec;
  fs::path real = fs::canonical(toPath(javaPath), ec);
  if (!ec) {
    // <home>/bin/java, and a JDK 8 also has <home>/jre/bin/java.
    for (fs::path home = real.parent_path().parent_path(); !home.empty() && home != home.root_path();
         home = home.parent_path()) {
      // The first release file found ends the climb whether or not it parses; only a home named
      // jre climbs further, e.g. .../jdk8/jre/bin/java checks jre, then jdk8.
      Result<std::string> release = readFile(pathText(home / "release"));
      if (release) {
        int major = parseJavaMajor(quotedAfter(*release, "JAVA_VERSION="));
        if (major > 0) return major;
        break;
      }
      if (home.filename() != "jre") break;
    }
  }
  // A Java that hangs must not hold up the start for ever.
  Result<platform::ProcessOutput> out =
      platform::runAndCapture(javaPath, {"-version"}, 64 * 1024, "", kJavaProbeTimeout);
  if (!out) return 0;
  // The quoted text after the word "version", e.g. version "17.0.8" gives 17; a failed run or no
  // quotes gives 0.
  return parseJavaMajor(quotedAfter(out->output, "version"));
}

std::string FindJava(int majorVersion) {
  const int want = wanted(majorVersion);
  auto fits = [&](const std::string& path) {
    return platform::isExecutableFile(path) && javaMajorVersion(path) == want;
  };

  if (const char* home = std::getenv("JAVA_HOME"); home && *home) {
    std::string p = joinPath(home, "bin", platform::kJavaExecutable);
    if (fits(p)) return p;
  }
  if (const char* path = std::getenv("PATH"); path) {
    std::string_view rest = path;
    while (true) {
      size_t colon = rest.find(platform::kPathListSeparator);
      std::string_view dir = rest.substr(0, colon);
      // An empty entry or "." is the current directory, which does not count.
      if (!dir.empty() && dir != "." && isAbsolutePath(dir)) {
        std::string p = joinPath(dir, platform::kJavaExecutable);
        if (fits(p)) return p;
      }
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  // The first root holding a fitting Java wins, and within a root the walk stops at its first fit.
  for (const std::string& root : platform::javaSearchRoots()) {
    std::string found;
    walk(toPath(root), [&](const fs::path& p) {
      if (!fits(pathText(p))) return false;
      found = pathText(p);
      return true;
    });
    if (!found.empty()) return found;
  }
  return "";
}

}  // namespace jev
