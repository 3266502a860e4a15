// Text at the edge of the Windows API: the launcher's strings are UTF-8, the
// system's are UTF-16; system errors are read as text.
#pragma once

#include <string>
#include <string_view>

namespace jev::platform {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);
// The system's own text for a GetLastError code, without the trailing line break.
std::string systemErrorText(unsigned long code);
// Backslashes turned into forward slashes, the separator the core's path helpers split on.
std::string forwardSlashes(std::string path);

}  // namespace jev::platform
