/*
 * Fetches the version's client logging configuration, verified by SHA-1, and returns its JVM
 * argument pointing at the downloaded file.
 */
#include "core/logging_config.h"

#include "base/text.h"
#include "core/fs.h"

namespace jev {

Result<std::string> EnsureLoggingConfig(const VersionDetail& d, const std::string& assetsDir, const Downloader& dl) {
  std::optional<ClientLogging> logging = clientLogging(d);
  // A version without a logging section needs no extra argument, so the empty string is a success,
  // not an error.
  if (!logging) return std::string();
  if (Status s = checkFileNameID(logging->FileID); !s) return s.error();
  // The file configures code inside the game: never take it unchecked.
  if (logging->SHA1.empty()) return Error("日志配置缺少 SHA-1: " + logging->URL);
  std::string path = joinPath(assetsDir, "log_configs", logging->FileID);
  if (Status s = dl.Download(logging->URL, path, logging->SHA1); !s) return s.error();
  return replaceAll(logging->Argument, "${path}", path);
}

}  // namespace jev
