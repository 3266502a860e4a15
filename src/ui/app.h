// The whole program run: log redirection, the host, the page, the UI loop.
#pragma once

namespace jev {

// Returns the process exit code.
int runApp();

}  // namespace jev
