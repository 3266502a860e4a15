/*
 * Escapes and clips a message into one line, then writes it with its prefix to standard output
 * under a process-wide lock.
 */
#include "base/log.h"

#include <cstdio>
#include <mutex>

#include "base/text.h"

namespace jev {

std::string logSafe(std::string_view message) {
  std::string out;
  out.reserve(message.size());
  for (char ch : message) {
    unsigned char c = static_cast<unsigned char>(ch);
    // Bytes 0x80 and above pass untouched, so UTF-8 text stays readable; only C0 controls and DEL
    // are escaped.
    if (c >= 0x20 && c != 0x7f) {
      out.push_back(ch);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += strfmt("\\x%02x", c);
    }
  }
  return clipText(out, kMaxLogLineBytes);
}

void logLine(std::string_view message) {
  static std::mutex mu;
  std::string line = "[JEV] " + logSafe(message) + "\n";
  std::lock_guard lock(mu);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace jev
