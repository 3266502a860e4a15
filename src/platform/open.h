// Handing a web address or a folder to the desktop, as a user's double-click would.
#pragma once

#include <string>

#include "base/error.h"

namespace jev::platform {

// Starts the desktop's opener for `target` and returns without waiting for it
// (Linux: xdg-open, else gio open, in a session of its own, inheriting standard
// output and error; Windows: Explorer for a folder, else the shell's "open").
// An error when no opener could be started. Callers decide what may be
// opened: the opener also runs programs.
Status openWithDesktop(const std::string& target);

}  // namespace jev::platform
