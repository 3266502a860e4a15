// Program entry on Windows: the launcher in its Win32 window with WebView2.
#include <windows.h>

#include "ui/app.h"
#include "ui/host/win/win_window.h"

int main() {
  // Physical pixels everywhere: the window size rule reads the real screen.
  SetProcessDPIAware();
  return jev::runApp(jev::openWin32Window);
}
