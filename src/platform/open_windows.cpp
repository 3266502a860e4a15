#include <windows.h>
#include <shellapi.h>

#include "base/text.h"
#include "platform/open.h"
#include "platform/win_text.h"

namespace jev::platform {

namespace {

Status shellOpen(const wchar_t* file, const wchar_t* params) {
  SetLastError(0);
  auto code = reinterpret_cast<intptr_t>(ShellExecuteW(nullptr, L"open", file, params, nullptr, SW_SHOWNORMAL));
  if (code > 32) return {};
  DWORD err = GetLastError();
  return Error(strfmt("ShellExecuteW 失败: %s (code=%d)", systemErrorText(err).c_str(), static_cast<int>(code)));
}

}  // namespace

// Folders open in Explorer (the path its one argument); everything else goes
// to the shell's "open" verb.
Status openWithDesktop(const std::string& target) {
  std::wstring wide = widen(target);
  DWORD attrs = GetFileAttributesW(wide.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_DIRECTORY)) return shellOpen(wide.c_str(), nullptr);
  std::wstring arg = L"\"";
  for (wchar_t c : wide) arg.push_back(c == L'/' ? L'\\' : c);
  while (arg.size() > 4 && arg.back() == L'\\') arg.pop_back();  // a trailing backslash would escape the quote
  arg.push_back(L'"');
  return shellOpen(L"explorer.exe", arg.c_str());
}

}  // namespace jev::platform
