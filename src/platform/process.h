// Child processes: the game (started and left to run) and short helper runs
// whose output the launcher reads (asking a Java for its version).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace jev::platform {

// Starts `program` with `args` (not including the program name) in `cwd`, in a
// session of its own, standard input from the null device, standard output and
// error shared with the launcher. A bare program name is looked up on PATH.
// Returns once the program has been executed (or failed to start: not found,
// not executable); never waits for it, and the child outlives the launcher.
Status spawnDetached(const std::string& program, const std::vector<std::string>& args, const std::string& cwd);

// A started child that the launcher waits for.
struct Child {
  int pid = -1;
  // The read end of the pipe its standard output and error both go to (a
  // descriptor, or a HANDLE on Windows); -1 when there is none.
  intptr_t output = -1;
};

// Like spawnDetached (own session, outlives the launcher), but the program is
// our own child and its standard output and error go to one pipe of ours:
// the caller must waitChild it once, or it lingers as a zombie until the
// launcher exits, and must readChildOutput it, or it blocks once the pipe is
// full.
Result<Child> spawnWatched(const std::string& program, const std::vector<std::string>& args, const std::string& cwd);

// Hands what `child` writes to `onData`, piece by piece, until every writer
// of the pipe has closed it (the child and whatever it started that kept
// it), then closes the read end. Blocks; call it once per child.
void readChildOutput(const Child& child, const std::function<void(std::string_view)>& onData);

// Blocks until `child` ends. Its exit code, or 128 + the signal that ended it.
int waitChild(const Child& child);

struct ProcessOutput {
  int exitCode = -1;
  std::string output;  // standard output and standard error together
};

// Runs `program` with `args` to its end, in a session of its own (no
// terminal) with standard input from the null device, and collects what it
// prints, at most `limit` bytes. `cwd` empty: the launcher's own. Blocks the
// caller, for at most `timeout` when it is above zero: a program still running
// then is killed and the run is an error. A set `*stop` kills it within
// 200 ms, and the run ends with an ErrorKind::Cancelled error. The program
// never outlives the launcher, even one killed outright.
Result<ProcessOutput> runAndCapture(const std::string& program, const std::vector<std::string>& args,
                                    size_t limit = 64 * 1024, const std::string& cwd = "",
                                    std::chrono::milliseconds timeout = std::chrono::milliseconds(0),
                                    const std::atomic<bool>* stop = nullptr);

// Ends every program runAndCapture is waiting for now, with its session (an
// installer and what it started): the launcher is closing.
void endCapturedRuns();

// Whether a process with id `pid` is running on this machine.
bool processAlive(int pid);

// This process's id.
int currentProcessId();

}  // namespace jev::platform
