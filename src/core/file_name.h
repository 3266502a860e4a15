// The one rule for a file name that comes from outside (a community file, a
// pack's entry, a version id, a skin): it must name one plain file in the
// folder it is meant for, on Linux and on Windows alike.
#pragma once

#include <string_view>

#include "base/error.h"

namespace jev {

// The longest name accepted, in bytes (what both systems' file systems allow).
inline constexpr size_t kMaxFileNameBytes = 255;

// Refuses, with the reason, a name that is empty, "." or "..", longer than
// kMaxFileNameBytes, or holds a NUL or another control character, a separator
// ("/" or "\"), a character Windows does not allow in names (< > : " | ? *,
// ":" also being its stream and drive syntax), ends in a dot or a space (which
// Windows drops, naming another file), or is one of Windows' device names
// (CON, PRN, AUX, NUL, COM1–9, LPT1–9, CONIN$, CONOUT$), with an extension
// or not. A refused name is never cleaned into another one.
Status checkFileName(std::string_view name);

}  // namespace jev
