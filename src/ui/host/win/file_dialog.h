// The system's open-file dialog for the Win32 window: the common item dialog
// (IFileOpenDialog). COM must be initialised on the calling thread.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace jev {

// The chosen file's path, "" when cancelled or the dialog cannot be made.
// `patterns` ("*.mrpack") make one filter named `label`. Modal over `owner`.
std::string runOpenDialog(HWND owner, const std::string& label, const std::vector<std::string>& patterns);

}  // namespace jev
