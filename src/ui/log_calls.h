// The log file, as the page's log view offers it.
#pragma once

namespace jev {

// Opens the folder holding the launcher's log file (beside the executable).
void goOpenLogFolder();

}  // namespace jev
