#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "core/text.h"
#include "platform/open.h"

extern char** environ;

namespace jev::platform {
namespace {

// Starts argv detached; returns 0 or the errno of the failed start.
int spawnDetached(std::vector<const char*> argv) {
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  int err = posix_spawnp(&pid, argv[0], &fa, &attr, const_cast<char* const*>(argv.data()), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (err != 0) return err;
  // Nobody waits for the opener; this only keeps it from lingering as a zombie.
  std::thread([pid] {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return 0;
}

}  // namespace

Status openWithDesktop(const std::string& target) {
  int err = spawnDetached({"xdg-open", target.c_str()});
  if (err == 0) return {};
  int gioErr = spawnDetached({"gio", "open", target.c_str()});
  if (gioErr == 0) return {};
  return Error(strfmt("无法启动 xdg-open: %s; gio: %s", std::strerror(err), std::strerror(gioErr)));
}

}  // namespace jev::platform
