/*
 * Points descriptors 1 and 2 at one append-mode file and keeps a copy of the old standard error so
 * that writeStartStderr can still reach it. outputPath reports the file only after a successful
 * switch.
 */
#include "platform/output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace jev::platform {
namespace {

// The standard error the process started with, once redirected away.
int startStderr = -1;
std::string redirectedTo;

}  // namespace

bool redirectOutputTo(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::fflush(stdout);
  std::fflush(stderr);
  // The copy goes to descriptor 3 or above and is close-on-exec, so it never takes the slot of a
  // standard stream and children never inherit it.
  int saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (::dup2(fd, STDOUT_FILENO) < 0 || ::dup2(fd, STDERR_FILENO) < 0) {
    if (saved >= 0) {
      ::dup2(saved, STDERR_FILENO);
      ::close(saved);
    }
    ::close(fd);
    return false;
  }
  ::close(fd);
  if (saved >= 0) startStderr = saved;
  redirectedTo = path;
  return true;
}

std::string outputPath() { return redirectedTo; }

void writeStartStderr(std::string_view text) {
  if (startStderr >= 0) (void)!::write(startStderr, text.data(), text.size());
}

}  // namespace jev::platform
