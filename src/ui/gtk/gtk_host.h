// The launcher's window on Linux: an undecorated, resizable GTK 3 window
// holding a WebKitWebView that shows the page.
#pragma once

#include <memory>
#include <string>

#include "core/error.h"
#include "ui/host.h"

namespace jev {

// Initialises GTK and opens the window, sized from the primary monitor and
// centred. An error when there is no display or no usable web engine. Page
// storage and caches live in "webview" beside the executable.
Result<std::unique_ptr<Host>> openGtkWindow(const std::string& title);

}  // namespace jev
