/*
 * Lists each Java found in the launcher's runtime directory, JAVA_HOME, absolute PATH entries and
 * the platform's search roots, once per resolved path. Each entry carries its major version,
 * vendor, architecture and source. describeJava reads these from the release file above bin, else
 * from the executable's printed properties. It caches each result per resolved path while the
 * file's write time is unchanged.
 */
#include "core/java_list.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "core/fs.h"
#include "core/java.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/system.h"

namespace jev {
namespace {

namespace fs = std::filesystem;

constexpr auto kProbeTimeout = std::chrono::seconds(10);

// What each executable said, and its file time then.
std::mutex cacheMu;
// Keyed by resolved path and guarded by cacheMu, which describeJava releases while it probes.
std::map<std::string, std::pair<fs::file_time_type, FoundJava>> cache;

// The rest of the line after `key` in `text`, quotes taken off.
std::string valueAfter(const std::string& text, const std::string& key) {
  size_t k = text.find(key);
  if (k == std::string::npos) return "";
  size_t end = text.find_first_of("\r\n", k);
  std::string v = text.substr(k + key.size(), end == std::string::npos ? std::string::npos : end - k - key.size());
  // Only a value both opened and closed by a double quote loses them, e.g. "17.0.8" in quotes
  // gives 17.0.8.
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  return v;
}

FoundJava probe(const std::string& path, const fs::path& real) {
  FoundJava j{path, 0, "", "", ""};
  Result<std::string> release = readFile(pathText(real.parent_path().parent_path() / "release"));
  if (release && !valueAfter(*release, "JAVA_VERSION=").empty()) {
    j.major = parseJavaMajor(valueAfter(*release, "JAVA_VERSION="));
    j.vendor = valueAfter(*release, "IMPLEMENTOR=");
    j.arch = valueAfter(*release, "OS_ARCH=");
    // A release file without a positive major falls through to running the executable, whose
    // properties then set major, vendor and arch afresh.
    if (j.major > 0) return j;
  }
  auto out = platform::runAndCapture(path, {"-XshowSettings:properties", "-version"}, 256 * 1024, "", kProbeTimeout);
  if (!out) return j;
  j.major = parseJavaMajor(valueAfter(out->output, "java.version = "));
  j.vendor = valueAfter(out->output, "java.vendor = ");
  j.arch = valueAfter(out->output, "os.arch = ");
  return j;
}

}  // namespace

FoundJava describeJava(const std::string& path) {
  std::error_code ec;
  fs::path real = fs::canonical(toPath(path), ec);
  if (ec) return {path, 0, "", "", ""};
  const fs::file_time_type written = fs::last_write_time(real, ec);
  {
    std::lock_guard lock(cacheMu);
    auto it = cache.find(pathText(real));
    // When the write time could not be read, the cache is neither used nor filled, so such a file
    // is probed on every call.
    if (!ec && it != cache.end() && it->second.first == written) {
      FoundJava j = it->second.second;
      // The entry may have been stored through another link to the same file, so the caller's own
      // path is put back.
      j.path = path;
      return j;
    }
  }
  FoundJava j = probe(path, real);
  if (!ec) {
    std::lock_guard lock(cacheMu);
    cache[pathText(real)] = {written, j};
  }
  return j;
}

std::vector<FoundJava> listJavas(const std::string& runtimeDir) {
  std::vector<FoundJava> out;
  std::set<std::string> seen;
  auto add = [&](const std::string& path, const char* source) {
    if (!platform::isExecutableFile(path)) return;
    std::error_code ec;
    std::string real = pathText(fs::canonical(toPath(path), ec));
    // Duplicates go by resolved path, so a PATH link into an already listed runtime is skipped;
    // the first source to reach a file names it.
    if (ec || !seen.insert(real).second) return;
    FoundJava j = describeJava(path);
    // A Java whose major stays unknown is left out.
    if (j.major <= 0) return;
    j.source = source;
    out.push_back(std::move(j));
  };
  walkJavas(runtimeDir, [&](const std::string& p) {
    add(p, "launcher");
    return false;
  });
  if (const char* home = std::getenv("JAVA_HOME"); home && *home)
    add(joinPath(home, "bin", platform::kJavaExecutable), "JAVA_HOME");
  if (const char* path = std::getenv("PATH"); path) {
    std::string_view rest = path;
    while (true) {
      size_t sep = rest.find(platform::kPathListSeparator);
      std::string_view dir = rest.substr(0, sep);
      // The current directory does not count.
      if (!dir.empty() && isAbsolutePath(dir)) add(joinPath(dir, platform::kJavaExecutable), "PATH");
      if (sep == std::string_view::npos) break;
      rest.remove_prefix(sep + 1);
    }
  }
  for (const std::string& root : platform::javaSearchRoots()) {
    walkJavas(root, [&](const std::string& p) {
      add(p, "system");
      return false;
    });
  }
  return out;
}

}  // namespace jev
