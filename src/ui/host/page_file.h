// The page as a file the webview can open: the system temporary directory,
// "jev-launcher", "index.html".
#pragma once

#include <string>
#include <string_view>

namespace jev {

// Writes `html` to the temporary page file under `tempDir` and returns the
// file's path, or "" when it could not be written. A "jev-launcher" folder
// that belongs to another user or that others may write to is not used: the
// page there gets every bound function.
std::string writePageFile(const std::string& tempDir, std::string_view html);

// The file: URL of an absolute path; bytes outside the unreserved set and
// "/" are percent-encoded so "#", "?", "%" and spaces stay part of the path.
// A Windows path with a drive letter gets forward slashes ("C:\a" ->
// "file:///C:/a").
std::string fileURL(std::string_view absolutePath);

}  // namespace jev
