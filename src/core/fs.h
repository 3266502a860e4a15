// File system helpers with the launcher's own rules: paths are cleaned the
// same way everywhere, files are written whole (0644) and directories 0755.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace jev {

// The launcher's paths are UTF-8 strings. std::filesystem takes a narrow
// string (and gives one back from .string()) in the system's ANSI code page
// on Windows, which loses every character outside it, Chinese ones included:
// every path goes into std::filesystem through toPath and comes back through
// pathText. Both copy the bytes unchanged on Linux.
std::filesystem::path toPath(std::string_view utf8);
std::string pathText(const std::filesystem::path& path);

// Lexical clean-up: no repeated separators, no "." elements, ".." resolved
// where it can be, no trailing separator; "" becomes ".".
std::string cleanPath(std::string_view path);

// cleanPath(a + "/" + b ...).
std::string joinPath(std::string_view a, std::string_view b);
std::string joinPath(std::string_view a, std::string_view b, std::string_view c);

// The directory part of `path` (cleaned; "." when there is none).
std::string dirName(std::string_view path);
// The last element of `path`.
std::string baseName(std::string_view path);

bool isAbsolutePath(std::string_view path);

// Whether `rel` is a relative path that, cleaned, names something strictly
// inside its base directory (no "..", not the base itself), with "\\" taken
// as a separator too, as Windows does. Paths taken from downloaded documents
// are checked with it before they reach the disk.
bool staysInside(std::string_view rel);

// Whether a regular file (or a link to one) is at `path`.
bool isRegularFile(const std::string& path);

// Reads a whole file.
Result<std::string> readFile(const std::string& path);
// Reads a whole regular file; a FIFO or device in its place is an error.
Result<std::string> readRegularFile(const std::string& path);

// `path` made absolute against the current directory, cleaned.
std::string absolutePath(const std::string& path);

// Creates `path` and its missing parents with mode 0755.
Status makeDirs(const std::string& path);

// Replaces `path` with `data` atomically: the bytes go to a temporary file in
// the same directory, reach the disk, and are renamed over `path` (mode 0644).
// A crash or a full disk leaves the old file as it was.
Status writeFileAtomic(const std::string& path, std::string_view data);

// Copies the regular file `from` to `to` as writeFileAtomic writes it.
Status copyFileAtomic(const std::string& from, const std::string& to);

}  // namespace jev
