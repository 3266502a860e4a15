// The player's extra JVM arguments: one text split into arguments the way a
// shell splits a command line (never handed to one), and checked against
// what the launcher itself must set.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace jev {

// Longest text of extra JVM arguments taken.
inline constexpr size_t kMaxExtraJVMArgsText = 8192;

// Splits at blanks and line ends. Single quotes keep everything up to the
// next single quote; double quotes keep blanks, and a backslash inside them
// escapes only a double quote. Outside quotes a backslash escapes a quote or
// a blank and is otherwise kept, so Windows paths stay as written. Quoted
// empty text is an empty argument. Refused: an unclosed quote, and arguments
// that would replace the class path, the main class or the native library
// path (-cp, -classpath, --class-path, -jar, -m/--module,
// -Djava.library.path, a bare word taken for a main class).
Result<std::vector<std::string>> splitExtraJVMArgs(std::string_view text);

}  // namespace jev
