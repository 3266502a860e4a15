#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/output.h"
#include "platform/win_text.h"

namespace jev::platform {
namespace {

// The standard error the process started with, once redirected away.
HANDLE startStderr = nullptr;
std::string redirectedTo;

// A C runtime descriptor on its own duplicate of `h`, inheritable by children.
int descriptorFor(HANDLE h) {
  HANDLE dup = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &dup, 0, TRUE, DUPLICATE_SAME_ACCESS)) return -1;
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(dup), _O_APPEND | _O_WRONLY | _O_BINARY);
  if (fd < 0) CloseHandle(dup);
  return fd;
}

}  // namespace

bool redirectOutputTo(const std::string& path) {
  // Append-only access: every write, ours or the game's, lands at the end.
  HANDLE file = CreateFileW(widen(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::fflush(stdout);
  std::fflush(stderr);
  // Kept on a duplicate: replacing descriptor 2 closes the handle it had.
  HANDLE before = GetStdHandle(STD_ERROR_HANDLE), kept = nullptr;
  if (before && before != INVALID_HANDLE_VALUE)
    (void)DuplicateHandle(GetCurrentProcess(), before, GetCurrentProcess(), &kept, 0, FALSE, DUPLICATE_SAME_ACCESS);
  int out = descriptorFor(file), err = descriptorFor(file);
  CloseHandle(file);
  if (out < 0 || err < 0 || _dup2(out, 1) != 0 || _dup2(err, 2) != 0) {
    if (out >= 0) _close(out);
    if (err >= 0) _close(err);
    if (kept) CloseHandle(kept);
    return false;
  }
  _close(out);
  _close(err);
  // Child processes take their standard handles from these.
  SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(1)));
  SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(2)));
  startStderr = kept;
  redirectedTo = path;
  return true;
}

std::string outputPath() { return redirectedTo; }

void writeStartStderr(std::string_view text) {
  if (!startStderr) return;
  DWORD put = 0;
  (void)WriteFile(startStderr, text.data(), static_cast<DWORD>(text.size()), &put, nullptr);
}

}  // namespace jev::platform
