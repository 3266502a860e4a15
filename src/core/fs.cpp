#include "core/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "core/text.h"

namespace jev {

std::string cleanPath(std::string_view path) {
  if (path.empty()) return ".";
  bool rooted = path.front() == '/';
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view el = path.substr(i, j - i);
    if (el.empty() || el == ".") {
      // skip
    } else if (el == "..") {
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

std::string joinPath(std::string_view a, std::string_view b, std::string_view c) {
  return joinPath(joinPath(a, b), c);
}

std::string dirName(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return cleanPath(path.substr(0, slash + 1));
}

std::string baseName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos || path.size() == 1 ? path : path.substr(slash + 1));
}

bool isAbsolutePath(std::string_view path) { return !path.empty() && path.front() == '/'; }

bool staysInside(std::string_view rel) {
  if (rel.empty() || isAbsolutePath(rel)) return false;
  std::string c = cleanPath(rel);
  return c != "." && c != ".." && !startsWith(c, "../");
}

Result<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error(strfmt("open %s: %s", path.c_str(), std::strerror(errno)));
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return Error(strfmt("read %s: %s", path.c_str(), std::strerror(errno)));
  return ss.str();
}

Status makeDirs(const std::string& path) {
  std::string cleaned = cleanPath(path);
  // Usually it is there already: one stat instead of a mkdir per level.
  struct stat existing {};
  if (stat(cleaned.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) return {};
  std::string partial;
  size_t i = 0;
  while (i <= cleaned.size()) {
    size_t j = cleaned.find('/', i);
    if (j == std::string::npos) j = cleaned.size();
    partial = cleaned.substr(0, j);
    i = j + 1;
    if (partial.empty()) continue;  // the root
    if (mkdir(partial.c_str(), 0755) == 0) continue;
    int err = errno;
    struct stat st {};
    if (err == EEXIST && stat(partial.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    if (err == EEXIST) err = ENOTDIR;
    return Error(strfmt("mkdir %s: %s", partial.c_str(), std::strerror(err)));
  }
  return {};
}

Status writeFileAtomic(const std::string& path, std::string_view data) {
  std::random_device rd;
  std::string tmp = strfmt("%s.%08x.part", path.c_str(), rd());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return Error(strfmt("open %s: %s", tmp.c_str(), std::strerror(errno)));
  fchmod(fd, 0644);  // independent of the process's mask
  size_t off = 0;
  while (off < data.size()) {
    ssize_t n = write(fd, data.data() + off, data.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int err = n < 0 ? errno : EIO;
      close(fd);
      unlink(tmp.c_str());
      return Error(strfmt("write %s: %s", path.c_str(), std::strerror(err)));
    }
    off += static_cast<size_t>(n);
  }
  int err = fsync(fd) == 0 ? 0 : errno;
  if (close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    unlink(tmp.c_str());
    return Error(strfmt("write %s: %s", path.c_str(), std::strerror(err)));
  }
  if (rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    unlink(tmp.c_str());
    return Error(strfmt("rename %s: %s", path.c_str(), std::strerror(err)));
  }
  return {};
}

}  // namespace jev
