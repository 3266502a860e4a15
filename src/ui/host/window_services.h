// What a window host is given by the program that opens it: the launcher's
// answers to the few things the window cannot decide by itself.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace jev {

struct WindowServices {
  // The page cannot be shown after all (the web engine failed while
  // running): tell the user; the window then closes.
  std::function<void(std::string_view message)> fatal;
  // A link the user followed out of the page: open it in the desktop browser.
  std::function<void(const std::string& url)> openExternal;
  // Where the web engine keeps the page's storage (theme, customisation) and
  // its caches; "" leaves them to the engine's own default.
  std::string storageDir;
  // The page's theme when it last ran: the window is drawn in its colours
  // until the page has loaded.
  bool lightTheme = false;
};

}  // namespace jev
