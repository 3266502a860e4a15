// The first frame of the page's boot screen (its background, grid and glow),
// drawn by the window itself: the web engine takes a second or more to show
// anything, and until then the player would see an empty rectangle.
#pragma once

#include <gtk/gtk.h>

namespace jev {

// A widget painting that frame in the page's light or dark colours; it takes
// no input.
GtkWidget* newBootBackdrop(bool light);

// The page's background colour in that theme, for the window and the view
// until the page draws.
GdkRGBA pageBackground(bool light);

}  // namespace jev
