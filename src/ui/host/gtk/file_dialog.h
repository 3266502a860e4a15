// The system's open-file dialog for the GTK window: GtkFileChooserNative,
// which the desktop portal shows in its own style where there is one.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace jev {

// The chosen file's path, "" when cancelled. `patterns` ("*.mrpack") make
// one filter named `label`. Modal over `parent`; blocks in a nested main loop.
std::string runOpenDialog(GtkWindow* parent, const std::string& label, const std::vector<std::string>& patterns);

}  // namespace jev
