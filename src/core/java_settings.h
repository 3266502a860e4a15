// The player's Java settings, as one start applies them.
#pragma once

#include <string>

namespace jev {

struct JavaSettings {
  bool autoDownload = true;     // autoJava: may download a runtime
  bool preferSystem = true;     // preferSystemJava: a system Java before a download
  std::string dir = "runtime";  // javaDir: relative to the game directory, or absolute
};

// Where the runtimes of `gameRoot` live for `javaDir` ("" counts as "runtime").
std::string runtimeDirFor(const std::string& gameRoot, const std::string& javaDir);

}  // namespace jev
