// Where the launcher lives on this machine.
#pragma once

#include <string>

namespace jev::platform {

// Absolute path of the running executable, or "" when it cannot be determined.
std::string executablePath();

// The launcher's code also runs inside the test binary; tests use this to make
// executablePath() answer a path in their own temporary directory ("" = unknown).
void overrideExecutablePathForTests(std::string path);

// The system's temporary directory (TMPDIR, else /tmp).
std::string tempDir();

}  // namespace jev::platform
