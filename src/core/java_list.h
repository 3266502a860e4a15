// The Javas the player may choose from: the launcher's own runtimes and the
// system's (JAVA_HOME, PATH and the platform's Java roots), each told once
// and remembered for as long as its executable's file time stays the same.
#pragma once

#include <string>
#include <vector>

namespace jev {

struct FoundJava {
  std::string path;    // the java executable
  int major = 0;       // major version
  std::string vendor;  // who built it, as it says
  std::string arch;    // the machine it runs on (x86_64, aarch64, ...)
  std::string source;  // "launcher", "JAVA_HOME", "PATH" or "system"

  bool operator==(const FoundJava&) const = default;
};

// What the Java at `path` is: from the "release" file of its home, else by
// asking it (with a time limit). major 0 when neither tells.
FoundJava describeJava(const std::string& path);

// Every Java found, the launcher's runtimes under `runtimeDir` first, each
// executable once (the first source that names it); those that do not tell
// their version are left out.
std::vector<FoundJava> listJavas(const std::string& runtimeDir);

}  // namespace jev
