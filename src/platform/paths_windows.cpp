#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <mutex>
#include <optional>

#include "platform/paths.h"
#include "platform/win_text.h"

namespace jev::platform {
namespace {
std::mutex overrideMu;
std::optional<std::string> pathOverride;
}  // namespace

// Paths leave here with forward slashes, which Windows accepts and the core's
// path helpers split on.
std::string executablePath() {
  {
    std::lock_guard lock(overrideMu);
    if (pathOverride) return *pathOverride;
  }
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return "";
    if (n < buf.size()) return forwardSlashes(narrow(std::wstring_view(buf.data(), n)));
    buf.resize(buf.size() * 2);
  }
}

void overrideExecutablePathForTests(std::string path) {
  std::lock_guard lock(overrideMu);
  pathOverride = std::move(path);
}

std::string nativePath(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

std::string tempDir() {
  wchar_t buf[MAX_PATH + 2];
  DWORD n = GetTempPathW(MAX_PATH + 2, buf);
  if (n == 0 || n > MAX_PATH + 1) return "C:/Windows/Temp";
  std::string dir = forwardSlashes(narrow(std::wstring_view(buf, n)));
  while (dir.size() > 3 && dir.back() == '/') dir.pop_back();
  return dir;
}

bool isAbsolute(std::string_view path) {
  auto sep = [](char c) { return c == '/' || c == '\\'; };
  if (path.size() >= 2 && sep(path[0]) && sep(path[1])) return true;  // \\server\share
  return path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
         path[1] == ':' && sep(path[2]);
}

// %LOCALAPPDATA%/JEV Launcher: the user's own, not roaming with the profile.
std::string userDataDir() {
  PWSTR local = nullptr;
  std::string base;
  if (SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &local) == S_OK)
    base = forwardSlashes(narrow(local));
  CoTaskMemFree(local);
  if (base.empty()) base = tempDir();
  return base + "/JEV Launcher";
}

// Windows has no access() for the effective rights (ACLs, UAC, read-only
// media): creating a file that vanishes on close asks the system itself.
bool isWritableDir(const std::string& dir) {
  std::wstring probe = widen(dir + "/.jev-write-probe-" + std::to_string(GetCurrentProcessId()));
  HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return true;
  }
  DWORD code = GetLastError();
  return code != ERROR_ACCESS_DENIED && code != ERROR_WRITE_PROTECT;
}

}  // namespace jev::platform
