// The first frame of the page's boot screen (its background, grid and glow),
// drawn by the window itself: the web engine takes a second or more to show
// anything, and until then the player would see an empty rectangle.
#pragma once

#include <gtk/gtk.h>

namespace jev {

// A widget painting that frame; it takes no input.
GtkWidget* newBootBackdrop();

}  // namespace jev
