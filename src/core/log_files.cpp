/*
 * Shifts an oversized log into numbered older copies and ignores every file operation that fails.
 */
#include "core/log_files.h"

#include "platform/file.h"

namespace jev {

void rotateLogFile(const std::string& path, int64_t maxBytes, int keep) {
  auto stamp = platform::fileStamp(path);
  if (!stamp || stamp->size <= maxBytes || keep < 1) return;
  auto numbered = [&](int n) { return path + "." + std::to_string(n); };
  (void)platform::removeFile(numbered(keep));
  // Highest number first, so each rename targets a number that is already free.
  for (int n = keep - 1; n >= 1; --n) (void)platform::renameFile(numbered(n), numbered(n + 1));
  (void)platform::renameFile(path, numbered(1));
}

}  // namespace jev
