// The page's theme, remembered outside the page so the window's first frame,
// drawn before the page has loaded, already has the page's colours.
#pragma once

#include <string>

#include "base/error.h"

namespace jev {

// dataDir() joined with "jev-window-theme": "light" or "dark".
std::string windowThemePath();

// Whether the page last chose its light theme; dark when the file is
// missing or holds anything else.
bool LoadLightTheme();
// Writes the file only when the theme differs from what it holds.
Status SaveLightTheme(bool light);

}  // namespace jev
