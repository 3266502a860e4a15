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

// `path` as this system's programs expect it on their command line: with
// backslashes on Windows, unchanged on Linux.
std::string nativePath(std::string path);

// The system's temporary directory (on Linux TMPDIR, else /tmp).
std::string tempDir();

// Whether `path` is absolute in this system's terms ("/..." on Linux; a drive
// letter with a separator or a UNC path on Windows).
bool isAbsolute(std::string_view path);

// The user's own directory for the launcher's files, used when the launcher
// may not write beside its executable (installed under /usr):
// $XDG_DATA_HOME/jev-launcher, or ~/.local/share/jev-launcher when
// XDG_DATA_HOME is unset, empty or not absolute; on Windows
// %LOCALAPPDATA%/JEV Launcher.
std::string userDataDir();

// False only when `dir` exists and this process may not create files in it;
// a directory that cannot be checked at all counts as writable.
bool isWritableDir(const std::string& dir);

}  // namespace jev::platform
