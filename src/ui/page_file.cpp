#include "ui/page_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include "core/fs.h"

namespace jev {

std::string writePageFile(const std::string& tempDir, std::string_view html) {
  std::string dir = joinPath(tempDir, "jev-launcher");
  if (!makeDirs(dir)) return "";
  struct stat st {};
  // lstat does not follow links, so a link, a non-folder, a folder of another user, or one group
  // or others may write to is refused with "".
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
      (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return "";
  std::string path = joinPath(dir, "index.html");
  if (!writeFileAtomic(path, html)) return "";
  return path;
}

std::string fileURL(std::string_view absolutePath) {
  static const char hex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : absolutePath) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                 c == '_' || c == '~' || c == '/';
    if (plain) {
      url.push_back(static_cast<char>(c));
    } else {
      url.push_back('%');
      // High then low nibble: a space (0x20) becomes %20.
      url.push_back(hex[c >> 4]);
      url.push_back(hex[c & 15]);
    }
  }
  return url;
}

}  // namespace jev
