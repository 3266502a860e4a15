/*
 * Picks the natives JARs of a version that fit this system and unpacks their shared libraries into
 * a folder used by one run only. nativesJarPaths filters the version's libraries by the
 * "natives-<os>" word and drops ARM and 32-bit x86 builds. extractNatives deletes the files in the
 * target folder and copies every entry with the platform's library suffix out of those JARs
 * through copyEntry. runNativesDir names the folder and first removes folders left by launcher
 * processes that are no longer alive.
 */
#include "core/natives.h"

#include <zip.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>

#include "core/fs.h"
#include "core/libraries.h"
#include "base/log.h"
#include "base/text.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/system.h"

namespace jev {
namespace {

// "natives-<os>" of this system, as classifiers and JAR names spell it.
std::string nativesWord() { return std::string("natives-") + platform::kNativesOS; }

bool isArm(const std::string& s) { return contains(s, "arm64") || contains(s, "aarch64") || contains(s, "arm32"); }

// Natives for 32-bit x86 ("natives-windows-x86"): the launcher and the Java
// it starts are 64-bit.
bool isX86(const std::string& s) {
  // If the natives word were "natives-windows", then "natives-windows-x86.jar" counts as x86
  // because the three characters after the match are ".ja", while "natives-windows-x86_64" and
  // "natives-windows-x86-64" do not.
  const std::string x86 = nativesWord() + "-x86";
  size_t at = s.find(x86);
  return at != std::string::npos && s.compare(at + x86.size(), 3, "_64") != 0 &&
         s.compare(at + x86.size(), 3, "-64") != 0;
}

bool otherArchitecture(const std::string& s) { return isArm(s) || isX86(s); }

// Copies one archive entry to `out`; false when anything failed.
bool copyEntry(zip_t* za, zip_uint64_t index, const std::string& out) {
  zip_file_t* zf = zip_fopen_index(za, index, 0);
  if (!zf) return false;
  auto file = platform::openFile(out, platform::OpenMode::ReadWriteFresh);
  if (!file) {
    zip_fclose(zf);
    return false;
  }
  bool ok = true;
  char buf[64 * 1024];
  for (;;) {
    zip_int64_t n = zip_fread(zf, buf, sizeof buf);
    // A read error marks failure but still falls through to close both files; a read of zero bytes
    // ends the entry.
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (!file->writeAll(buf, static_cast<size_t>(n))) {
      ok = false;
      break;
    }
  }
  zip_fclose(zf);
  if (!file->close()) ok = false;
  return ok;
}

// The launcher process a run folder ("<pid>-<count>") belongs to; 0 for
// anything else.
int runFolderOwner(const std::string& name) {
  size_t dash = name.find('-');
  // Rejects a name that starts or ends with the dash or has no dash; every other character must be
  // a digit, so "1234-7" gives 1234 while "12-3-4" and "abc-1" give 0.
  if (dash == 0 || dash == std::string::npos || dash + 1 == name.size()) return 0;
  for (size_t i = 0; i < name.size(); ++i) {
    if (i != dash && (name[i] < '0' || name[i] > '9')) return 0;
  }
  try {
    // A pid too large for int makes stoi throw out_of_range, and that case is read as 0.
    return std::stoi(name.substr(0, dash));
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

std::string runNativesDir(const std::string& base) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (fs::directory_iterator it(toPath(base), ec), end; !ec && it != end; it.increment(ec)) {
    int owner = runFolderOwner(pathText(it->path().filename()));
    std::error_code typeEc;
    // Folders owned by this process or by a live launcher are kept; only folders whose owner has
    // gone are deleted, and any errors are ignored.
    if (owner <= 0 || owner == platform::currentProcessId() || !it->is_directory(typeEc)) continue;
    if (platform::processAlive(owner)) continue;
    std::error_code rmEc;
    fs::remove_all(it->path(), rmEc);
  }
  // The counter is shared by every call in the process and the first value is 1, so process 4321
  // gets "4321-1", then "4321-2".
  static std::atomic<int> runs{0};
  return joinPath(base, strfmt("%d-%d", platform::currentProcessId(), ++runs));
}

void removeRunNatives(const std::string& dir) {
  std::error_code ec;
  std::filesystem::remove_all(toPath(dir), ec);
  if (ec) logLine(strfmt("natives 目录未能全部删除: %s (%s)", dir.c_str(), ec.message().c_str()));
}

std::vector<std::string> nativesJarPaths(const VersionDetail& d) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  auto take = [&](const std::string& path) {
    // Paths that staysInside rejects are dropped, and the set keeps only the first of any repeated
    // path, in library order.
    if (staysInside(path) && seen.insert(path).second) out.push_back(path);
  };
  for (const Library& lib : d.Libraries) {
    // Another system's natives may carry the same file names as ours.
    if (!libraryAllowed(lib)) continue;
    if (lib.Downloads.Artifact && !lib.Downloads.Artifact->Path.empty()) {
      std::string p = lowerASCII(lib.Downloads.Artifact->Path);
      if (contains(p, nativesWord()) && !otherArchitecture(p)) take(lib.Downloads.Artifact->Path);
    }
    for (const auto& [name, art] : lib.Downloads.Classifiers) {
      std::string cl = lowerASCII(name), pl = lowerASCII(art.Path);
      // A classifier counts when its name equals the natives word or its path contains it; the
      // name and the path must both pass the architecture filter. Matching uses lower-case copies,
      // but the original path is the one taken.
      bool ours = cl == nativesWord() || contains(pl, nativesWord());
      if (ours && !otherArchitecture(cl) && !otherArchitecture(pl)) take(art.Path);
    }
  }
  return out;
}

Status extractNatives(const VersionDetail* detail, const std::string& librariesDir, const std::string& destDir) {
  // Missing inputs are logged and treated as success.
  if (!detail || librariesDir.empty() || destDir.empty()) {
    logLine("extractNatives 跳过：参数为空");
    return Status();
  }
  if (Status s = makeDirs(destDir); !s) return Error::wrap("创建 natives 目录失败", s.error());

  namespace fs = std::filesystem;
  int removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(toPath(destDir), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    if (it->is_directory(typeEc)) continue;
    std::error_code rmEc;
    if (fs::remove(it->path(), rmEc)) ++removed;
  }
  if (removed > 0) logLine(strfmt("清空 natives 目录，删除 %d 个旧文件", removed));

  int jars = 0, libs = 0;
  for (const std::string& rel : nativesJarPaths(*detail)) {
    std::string jar = joinPath(librariesDir, rel);
    // JARs not present under librariesDir are skipped silently and are not counted.
    if (!isRegularFile(jar)) continue;
    ++jars;
    int zerr = 0;
    zip_t* za = zip_open(jar.c_str(), ZIP_RDONLY, &zerr);
    if (!za) {
      zip_error_t ze;
      zip_error_init_with_code(&ze, zerr);
      logLine(strfmt("打开 natives jar 失败: %s (%s)", jar.c_str(), zip_error_strerror(&ze)));
      zip_error_fini(&ze);
      continue;
    }
    zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
      const char* name = zip_get_name(za, static_cast<zip_uint64_t>(i), 0);
      if (!name) continue;
      std::string entry = name;
      if (!endsWith(lowerASCII(entry), platform::kNativeLibSuffix)) continue;
      std::string leaf = baseName(entry);
      // Archive directories are dropped, so entries with the same leaf name from different JARs
      // target the same file in destDir. A leaf of "." or ".." is skipped so that nothing is
      // written to destDir itself or its parent.
      if (leaf.empty() || leaf == "." || leaf == "..") continue;
      if (copyEntry(za, static_cast<zip_uint64_t>(i), joinPath(destDir, leaf))) ++libs;
    }
    zip_close(za);
  }
  logLine(strfmt("从 %d 个 natives jar 解压 %d 个 DLL 到 %s", jars, libs, destDir.c_str()));
  // Returns success even when nothing was copied; failed copies only lower the logged count.
  return Status();
}

}  // namespace jev
