// Handing a web address or a folder to the desktop, as a user's double-click would.
#pragma once

#include <string>

#include "base/error.h"

namespace jev::platform {

// Starts the desktop's opener (xdg-open, else gio open) for `target` in a
// session of its own and returns without waiting for it; the opener inherits
// standard output and error (the log). An error when no opener could be
// started. Callers decide what may be opened: the opener also runs programs.
Status openWithDesktop(const std::string& target);

}  // namespace jev::platform
