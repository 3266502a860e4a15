#include "ui/host/win/file_dialog.h"

#include <shobjidl.h>

#include "platform/win_text.h"

namespace jev {

std::string runOpenDialog(HWND owner, const std::string& label, const std::vector<std::string>& patterns) {
  IFileOpenDialog* dialog = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog)))) return "";
  // The dialog's one filter: its label and the patterns joined by ";".
  std::wstring name = platform::widen(label), joined;
  for (const std::string& p : patterns) joined += (joined.empty() ? L"" : L";") + platform::widen(p);
  COMDLG_FILTERSPEC filter{name.c_str(), joined.c_str()};
  if (!patterns.empty()) dialog->SetFileTypes(1, &filter);
  DWORD options = 0;
  // Only files of the file system: a library or shell item has no path to read the pack from.
  if (SUCCEEDED(dialog->GetOptions(&options)))
    dialog->SetOptions(options | FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST);
  std::string path;
  IShellItem* item = nullptr;
  if (SUCCEEDED(dialog->Show(owner)) && SUCCEEDED(dialog->GetResult(&item))) {
    PWSTR chosen = nullptr;
    if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &chosen))) {
      path = platform::narrow(chosen);
      CoTaskMemFree(chosen);
    }
    item->Release();
  }
  dialog->Release();
  return path;
}

}  // namespace jev
