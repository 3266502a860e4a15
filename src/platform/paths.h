// Where the launcher lives on this machine.
#pragma once

#include <string>
#include <string_view>

namespace jev::platform {

// Absolute path of the running executable, or "" when it cannot be determined.
std::string executablePath();

// The launcher's code also runs inside the test binary; tests use this to make
// executablePath() answer a path in their own temporary directory ("" = unknown).
void overrideExecutablePathForTests(std::string path);

// The system's temporary directory (on Linux TMPDIR, else /tmp).
std::string tempDir();

// Whether `path` is absolute in this system's terms ("/..." on Linux; a drive
// letter with a separator or a UNC path on Windows).
bool isAbsolute(std::string_view path);

}  // namespace jev::platform
