// The launcher's window on Linux: an undecorated, resizable GTK 3 window
// holding a WebKitWebView that shows the page.
#pragma once

#include <memory>
#include <string>

#include "base/error.h"
#include "ui/host/host.h"
#include "ui/host/window_services.h"

namespace jev {

// Initialises GTK and opens the window, sized from the primary monitor and
// centred. An error when there is no display or no usable web engine.
Result<std::unique_ptr<Host>> openGtkWindow(const std::string& title, WindowServices services);

}  // namespace jev
