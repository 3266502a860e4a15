// The launcher's window on Linux: an undecorated, resizable GTK 3 window
// holding a WebKitWebView that shows the page.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "ui/host.h"

namespace jev {

// What the window asks of the rest of the launcher.
struct WindowServices {
  // The page cannot be shown after all (the web engine failed while
  // running): tell the user; the window then closes.
  std::function<void(std::string_view message)> fatal;
  // A link the user followed out of the page: open it in the desktop browser.
  std::function<void(const std::string& url)> openExternal;
};

// Initialises GTK and opens the window, sized from the primary monitor and
// centred. An error when there is no display or no usable web engine. Page
// storage and caches live in "webview" beside the executable.
Result<std::unique_ptr<Host>> openGtkWindow(const std::string& title, WindowServices services);

}  // namespace jev
