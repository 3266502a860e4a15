#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

#include "base/text.h"

extern char** environ;

namespace jev::platform {
namespace {

std::vector<char*> argv(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> v;
  v.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) v.push_back(const_cast<char*>(a.c_str()));
  v.push_back(nullptr);
  return v;
}

// A pipe whose descriptors are closed on exec, so no other child inherits them.
bool cloexecPipe(int fds[2]) { return pipe2(fds, O_CLOEXEC) == 0; }

// How startProgram starts its program.
struct StartMode {
  // Through an intermediate child that leaves at once, so the program is
  // re-parented to init and never lingers as our zombie.
  bool orphan = false;
  // Standard output and error go here; -1: shared with the launcher.
  int output = -1;
  // Killed when the thread that started it ends, the launcher killed
  // outright included (an installer must not outlive its run).
  bool dieWithStarter = false;
};

// Starts `program` in a new session. The pid returned is the program's when
// not `mode.orphan`.
Result<pid_t> startProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                           StartMode mode) {
  // fork + exec rather than posix_spawn: the child needs a new session, a
  // working directory and a way to tell us that exec failed.
  int errPipe[2];
  if (!cloexecPipe(errPipe)) return Error(strfmt("pipe: %s", std::strerror(errno)));
  std::vector<char*> av = argv(program, args);
  const pid_t starter = getpid();

  pid_t pid = fork();
  if (pid < 0) {
    int e = errno;
    close(errPipe[0]);
    close(errPipe[1]);
    return Error(strfmt("fork: %s", std::strerror(e)));
  }
  if (pid == 0) {
    // Only async-signal-safe calls from here on.
    auto fail = [&](int code) {
      int e = errno;
      (void)!write(errPipe[1], &code, sizeof code);
      (void)!write(errPipe[1], &e, sizeof e);
      _exit(127);
    };
    setsid();
    if (mode.dieWithStarter) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != starter) _exit(127);  // the starter ended before the line above
    }
    if (mode.orphan) {
      pid_t game = fork();
      if (game < 0) fail(4);
      if (game > 0) _exit(0);
    }
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull < 0 || dup2(devnull, STDIN_FILENO) < 0) fail(1);
    if (devnull != STDIN_FILENO) close(devnull);
    if (mode.output >= 0 && (dup2(mode.output, STDOUT_FILENO) < 0 || dup2(mode.output, STDERR_FILENO) < 0)) fail(5);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) fail(2);
    // The program gets stdin, stdout and stderr only: no socket, log or lock
    // of ours may stay open in a process that outlives us.
    (void)close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    execvp(av[0], av.data());
    fail(3);
  }
  close(errPipe[1]);
  int report[2] = {0, 0};
  ssize_t n;
  do {
    n = read(errPipe[0], report, sizeof report);
  } while (n < 0 && errno == EINTR);
  close(errPipe[0]);
  // The intermediate child has left (or is about to): reap it.
  if (mode.orphan || n > 0) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  // Exec succeeded when the pipe closed with nothing in it.
  if (n <= 0) return pid;
  switch (report[0]) {
    case 1:
      return Error(strfmt("open /dev/null: %s", std::strerror(report[1])));
    case 2:
      return Error(strfmt("chdir %s: %s", cwd.c_str(), std::strerror(report[1])));
    case 4:
      return Error(strfmt("fork: %s", std::strerror(report[1])));
    case 5:
      return Error(strfmt("dup2: %s", std::strerror(report[1])));
    default:
      return Error(strfmt("exec %s: %s", program.c_str(), std::strerror(report[1])));
  }
}

}  // namespace

Status spawnDetached(const std::string& program, const std::vector<std::string>& args, const std::string& cwd) {
  Result<pid_t> started = startProgram(program, args, cwd, StartMode{.orphan = true});
  if (!started) return started.error();
  return Status();
}

Result<Child> spawnWatched(const std::string& program, const std::vector<std::string>& args, const std::string& cwd) {
  int out[2];
  if (!cloexecPipe(out)) return Error(strfmt("pipe: %s", std::strerror(errno)));
  Result<pid_t> started = startProgram(program, args, cwd, StartMode{.output = out[1]});
  close(out[1]);
  if (!started) {
    close(out[0]);
    return started.error();
  }
  return Child{*started, out[0]};
}

void readChildOutput(const Child& child, const std::function<void(std::string_view)>& onData) {
  if (child.output < 0) return;
  int fd = static_cast<int>(child.output);
  char buf[16 * 1024];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    onData(std::string_view(buf, static_cast<size_t>(n)));
  }
  close(fd);
}

int waitChild(const Child& child) {
  int status = 0;
  while (waitpid(child.pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

// The programs runAndCapture waits for now, each leading its own session.
std::mutex capturedMu;
std::set<pid_t> captured;

}  // namespace

void endCapturedRuns() {
  std::lock_guard lock(capturedMu);
  for (pid_t pid : captured) kill(-pid, SIGKILL);
}

bool processAlive(int pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

int currentProcessId() { return static_cast<int>(getpid()); }

Result<ProcessOutput> runAndCapture(const std::string& program, const std::vector<std::string>& args, size_t limit,
                                    const std::string& cwd, std::chrono::milliseconds timeout,
                                    const std::atomic<bool>* stop) {
  int out[2];
  if (!cloexecPipe(out)) return Error(strfmt("pipe: %s", std::strerror(errno)));
  Result<pid_t> started = startProgram(program, args, cwd, StartMode{.output = out[1], .dieWithStarter = true});
  close(out[1]);
  if (!started) {
    close(out[0]);
    return started.error();
  }
  const pid_t pid = *started;
  {
    std::lock_guard lock(capturedMu);
    captured.insert(pid);
  }
  ProcessOutput po;
  char buf[4096];
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool timedOut = false, stopped = false;
  for (;;) {
    if (timeout.count() > 0 || stop) {
      // Waits in slices of at most 200 ms while a stop may come.
      int wait = stop ? 200 : -1;
      if (timeout.count() > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        int leftMs = static_cast<int>(std::max<int64_t>(left.count(), 0));
        wait = wait < 0 ? leftMs : std::min(wait, leftMs);
        if (leftMs == 0) {
          timedOut = true;
          break;
        }
      }
      pollfd pfd{out[0], POLLIN, 0};
      int ready = poll(&pfd, 1, wait);
      if (ready < 0 && errno == EINTR) continue;
      if (stop && stop->load()) {
        stopped = true;
        break;
      }
      if (ready == 0) continue;
    }
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Keep draining past the limit so the child never blocks on a full pipe.
    if (po.output.size() < limit) po.output.append(buf, std::min(static_cast<size_t>(n), limit - po.output.size()));
  }
  close(out[0]);
  if (timedOut || stopped) kill(-pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  {
    std::lock_guard lock(capturedMu);
    captured.erase(pid);
  }
  if (stopped) return Error("已取消", ErrorKind::Cancelled);
  if (timedOut) {
    return Error(strfmt("%s 在 %lld 毫秒内没有结束", program.c_str(), static_cast<long long>(timeout.count())));
  }
  po.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return po;
}

}  // namespace jev::platform
