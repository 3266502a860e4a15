// The launcher's window on Windows: a frameless, resizable Win32 window
// hosting the WebView2 runtime that shows the page.
#pragma once

#include <memory>
#include <string>

#include "base/error.h"
#include "ui/host/host.h"
#include "ui/host/window_services.h"

namespace jev {

// The version of the installed WebView2 runtime from its registration, or ""
// when none is installed.
std::wstring webView2RuntimeVersion();

// Creates the window (sized from the screen, centred, styled without a
// caption) and its browser. When the WebView2 runtime is missing, shows the
// message box that says where to get it and returns an error.
Result<std::unique_ptr<Host>> openWin32Window(const std::string& title, WindowServices services);

// The missing-runtime message box.
void showRuntimeMissing();

}  // namespace jev
