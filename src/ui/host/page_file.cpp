/*
 * Writes the page to one fixed file in its own folder under the temporary directory, and turns an
 * absolute path into a file: URL by percent-encoding it byte by byte.
 */
#include "ui/host/page_file.h"

#include "core/fs.h"
#include "platform/file.h"

namespace jev {

std::string writePageFile(const std::string& tempDir, std::string_view html) {
  std::string dir = joinPath(tempDir, "jev-launcher");
  // Any failure gives "" rather than a path, including a folder that already exists but is
  // unusable.
  if (!makeDirs(dir)) return "";
  // Another user could swap the page for one of their own.
  if (!platform::isPrivateDirectory(dir)) return "";
  std::string path = joinPath(dir, "index.html");
  if (!writeFileAtomic(path, html)) return "";
  return path;
}

std::string fileURL(std::string_view absolutePath) {
  static const char hex[] = "0123456789ABCDEF";
  std::string url = "file://";
  // A Windows path ("C:\\dir" or "C:/dir"): the URL path is "/C:/dir".
  bool drive =
      absolutePath.size() >= 3 && absolutePath[1] == ':' && (absolutePath[2] == '\\' || absolutePath[2] == '/') &&
      ((absolutePath[0] >= 'A' && absolutePath[0] <= 'Z') || (absolutePath[0] >= 'a' && absolutePath[0] <= 'z'));
  if (drive) {
    url += '/';
    // Keeps "C:" after the added "/". The separator after the drive is converted in the loop
    // below.
    url += absolutePath.substr(0, 2);
    absolutePath.remove_prefix(2);
  }
  for (unsigned char c : absolutePath) {
    if (drive && c == '\\') c = '/';
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                 c == '_' || c == '~' || c == '/';
    if (plain) {
      url.push_back(static_cast<char>(c));
    } else {
      url.push_back('%');
      // For example, a space (0x20) becomes "%20", and each byte of a multi-byte UTF-8 character
      // gets its own escape, such as "%E4".
      url.push_back(hex[c >> 4]);
      url.push_back(hex[c & 15]);
    }
  }
  return url;
}

}  // namespace jev
