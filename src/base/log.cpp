#include "base/log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace jev {

void logLine(std::string_view message) {
  static std::mutex mu;
  std::string line = "[JEV] ";
  line.append(message);
  line.push_back('\n');
  std::lock_guard lock(mu);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace jev
