// The whole program run: output to the log file beside the executable, the
// host (the window, or the browser host when JEV_HOST=browser), the bound
// functions, the page, the UI loop until the window closes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "ui/host/host.h"
#include "ui/host/window_services.h"

namespace jev {

// Opens the launcher's window with this title and these services, or
// explains why it cannot (no display, no usable web engine).
using OpenWindow = std::function<Result<std::unique_ptr<Host>>(const std::string& title, WindowServices services)>;

// Returns 1 when the window could not be shown. Once it has been shown,
// closing it ends the process (exit code 0, or 1 after a start failure)
// without waiting for background tasks.
int runApp(const OpenWindow& openWindow);

// For a host that finds out only while running that it cannot show the page:
// tells the user on the standard error the process started with and in the
// log, and makes the process end with 1. The host then ends its loop.
void reportStartFailure(std::string_view message);

}  // namespace jev
