/*
 * Path and file helpers on UTF-8 text with "/" separators. cleanPath normalizes paths purely
 * lexically, and joinPath, dirName, staysInside and absolutePath all build on it. Files are read
 * through platform::File in 64 KiB chunks. A write goes to a randomly named .part file, which is
 * synced, closed and then renamed over the target.
 */
#include "core/fs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "base/text.h"
#include "platform/file.h"
#include "platform/paths.h"

namespace jev {

std::filesystem::path toPath(std::string_view utf8) {
  // The bytes are handed over as char8_t, so the path is read as UTF-8 whatever the system's
  // narrow encoding is.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string pathText(const std::filesystem::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string cleanPath(std::string_view path) {
  if (path.empty()) return ".";
  bool rooted = path.front() == '/';
  std::vector<std::string_view> parts;
  size_t i = 0;
  // Using <= makes the last element, after the final slash or with no slash at all, get processed
  // too.
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view el = path.substr(i, j - i);
    if (el.empty() || el == ".") {
      // skip
    } else if (el == "..") {
      // ".." removes a preceding real element. At the root of a rooted path it is dropped ("/../a"
      // gives "/a"), while on a relative path it is kept ("../../a" stays as it is).
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(el);
      }
    } else {
      parts.push_back(el);
    }
    i = j + 1;
  }
  std::string out = rooted ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out.push_back('/');
    out.append(parts[k]);
  }
  // An empty result such as that of "a/.." becomes ".".
  return out.empty() ? "." : out;
}

std::string joinPath(std::string_view a, std::string_view b) {
  if (a.empty()) return cleanPath(b);
  if (b.empty()) return cleanPath(a);
  std::string s(a);
  s.push_back('/');
  s.append(b);
  return cleanPath(s);
}

std::string joinPath(std::string_view a, std::string_view b, std::string_view c) { return joinPath(joinPath(a, b), c); }

std::string dirName(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // The slash is kept so that "/a" yields "/" rather than an empty string, and "a/b/" yields
  // "a/b".
  return cleanPath(path.substr(0, slash + 1));
}

std::string baseName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  size_t slash = path.rfind('/');
  // A lone "/" comes back as it is, and "a/b//" gives "b".
  return std::string(slash == std::string_view::npos || path.size() == 1 ? path : path.substr(slash + 1));
}

bool isAbsolutePath(std::string_view path) { return platform::isAbsolute(path); }

bool staysInside(std::string_view rel) {
  if (rel.empty() || isAbsolutePath(rel)) return false;
  // Windows also separates with "\": "..\x" must not climb out there.
  std::string slashed(rel);
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  std::string c = cleanPath(slashed);
  // Checked after cleaning, so "a/../../b" (cleaned to "../b") is refused while "a/../b" passes.
  return c.front() != '/' && c != "." && c != ".." && !startsWith(c, "../");
}

namespace {

Result<std::string> readWhole(const std::string& path, platform::OpenMode mode) {
  auto f = platform::openFile(path, mode);
  if (!f) return f.error();
  std::string out;
  char buf[64 * 1024];
  for (;;) {
    auto n = f->read(buf, sizeof buf);
    if (!n) return n.error();
    if (*n == 0) return out;
    out.append(buf, *n);
  }
}

}  // namespace

Result<std::string> readFile(const std::string& path) { return readWhole(path, platform::OpenMode::Read); }

Result<std::string> readRegularFile(const std::string& path) {
  return readWhole(path, platform::OpenMode::ReadRegular);
}

std::string absolutePath(const std::string& path) {
  if (path.empty() || isAbsolutePath(path)) return cleanPath(path);
  std::error_code ec;
  std::string cwd = pathText(std::filesystem::current_path(ec));
  // If the working directory cannot be read, the path stays relative and is only cleaned.
  return ec ? cleanPath(path) : joinPath(cwd, path);
}

Status makeDirs(const std::string& path) {
  std::string cleaned = cleanPath(path);
  // Usually it is there already: one look instead of a mkdir per level.
  std::error_code ec;
  if (std::filesystem::is_directory(toPath(cleaned), ec)) return {};
  size_t i = 0;
  while (i <= cleaned.size()) {
    size_t j = cleaned.find('/', i);
    if (j == std::string::npos) j = cleaned.size();
    std::string partial = cleaned.substr(0, j);
    i = j + 1;
    if (partial.empty()) continue;  // the root
    if (std::filesystem::is_directory(toPath(partial), ec)) continue;
    // Another thread may make the same directory between the two looks.
    if (std::filesystem::exists(std::filesystem::symlink_status(toPath(partial), ec)) &&
        !std::filesystem::is_directory(toPath(partial), ec))
      return Error(strfmt("mkdir %s: %s", partial.c_str(), std::strerror(ENOTDIR)), ErrorKind::LocalFile);
    if (Status s = platform::makeDir(partial); !s) return s;
  }
  return {};
}

Status writeFileAtomic(const std::string& path, std::string_view data) {
  std::random_device rd;
  // A random 32-bit hex suffix, for example "x.json.1a2b3c4d.part", keeps concurrent writers of
  // one path on separate temporary files.
  std::string tmp = strfmt("%s.%08x.part", path.c_str(), rd());
  auto f = platform::openFile(tmp, platform::OpenMode::WriteNew);
  if (!f) return f.error();
  Status s = f->writeAll(data.data(), data.size());
  // Each step runs only if the previous one succeeded, and the data is synced before the rename
  // makes it visible under path.
  if (s) s = f->sync();
  if (s) s = f->close();
  if (s) s = platform::renameFile(tmp, path);
  if (!s) {
    (void)f->close();
    (void)platform::removeFile(tmp);
  }
  return s;
}

bool isRegularFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(toPath(path), ec);
}

Status copyFileAtomic(const std::string& from, const std::string& to) {
  // The whole source is read into memory before it is written out.
  Result<std::string> data = readRegularFile(from);
  if (!data) return data.error();
  return writeFileAtomic(to, *data);
}

}  // namespace jev
