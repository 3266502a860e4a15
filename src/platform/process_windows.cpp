#include <windows.h>

#include <algorithm>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "base/text.h"
#include "platform/process.h"
#include "platform/win_text.h"

namespace jev::platform {
namespace {

// One argument as the C runtime's command-line parser reads it back: quoted
// when it holds a space, tab or quote (or is empty), backslashes doubled only
// before a quote.
void appendQuoted(std::wstring& line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line.push_back(L'"');
  for (size_t i = 0;; ++i) {
    size_t slashes = 0;
    while (i < arg.size() && arg[i] == L'\\') {
      ++i;
      ++slashes;
    }
    if (i == arg.size()) {
      line.append(slashes * 2, L'\\');
      break;
    }
    if (arg[i] == L'"') {
      line.append(slashes * 2 + 1, L'\\');
    } else {
      line.append(slashes, L'\\');
    }
    line.push_back(arg[i]);
  }
  line.push_back(L'"');
}

std::wstring commandLine(const std::string& program, const std::vector<std::string>& args) {
  std::wstring line;
  appendQuoted(line, widen(program));
  for (const std::string& a : args) {
    line.push_back(L' ');
    appendQuoted(line, widen(a));
  }
  return line;
}

struct Handle {
  HANDLE h = nullptr;
  ~Handle() {
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

HANDLE inheritableNul(DWORD access) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
}

// The stream the child writes to: ours when we have one it may inherit, else NUL.
HANDLE usable(HANDLE h, HANDLE nul) {
  DWORD flags = 0;
  if (h && h != INVALID_HANDLE_VALUE && GetHandleInformation(h, &flags) && (flags & HANDLE_FLAG_INHERIT)) return h;
  return nul;
}

// Starts `program` hidden and without a console window. The child inherits
// exactly the three standard handles, nothing else of ours.
Result<PROCESS_INFORMATION> start(const std::string& program, const std::vector<std::string>& args,
                                  const std::string& cwd, HANDLE in, HANDLE out, HANDLE err) {
  std::vector<HANDLE> inherit;
  for (HANDLE h : {in, out, err})
    if (std::find(inherit.begin(), inherit.end(), h) == inherit.end()) inherit.push_back(h);
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> attrBuf(size);
  auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrBuf.data());
  if (!InitializeProcThreadAttributeList(attrs, 1, 0, &size))
    return Error("InitializeProcThreadAttributeList: " + systemErrorText(GetLastError()));
  UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit.data(),
                            inherit.size() * sizeof(HANDLE), nullptr, nullptr);

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  si.StartupInfo.wShowWindow = SW_HIDE;
  si.StartupInfo.hStdInput = in;
  si.StartupInfo.hStdOutput = out;
  si.StartupInfo.hStdError = err;
  std::wstring line = commandLine(program, args);
  std::wstring dir = widen(cwd);
  PROCESS_INFORMATION pi{};
  BOOL ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                           CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT, nullptr,
                           cwd.empty() ? nullptr : dir.c_str(), &si.StartupInfo, &pi);
  DWORD code = GetLastError();
  DeleteProcThreadAttributeList(attrs);
  if (!ok) return Error(strfmt("exec %s: %s", program.c_str(), systemErrorText(code).c_str()));
  return pi;
}

// A child that reads nothing and writes where we write (the log file).
Result<PROCESS_INFORMATION> startWithOurOutput(const std::string& program, const std::vector<std::string>& args,
                                               const std::string& cwd) {
  Handle nulIn{inheritableNul(GENERIC_READ)}, nulOut{inheritableNul(GENERIC_WRITE)};
  if (nulIn.h == INVALID_HANDLE_VALUE || nulOut.h == INVALID_HANDLE_VALUE)
    return Error("open NUL: " + systemErrorText(GetLastError()));
  return start(program, args, cwd, nulIn.h, usable(GetStdHandle(STD_OUTPUT_HANDLE), nulOut.h),
               usable(GetStdHandle(STD_ERROR_HANDLE), nulOut.h));
}

// A started child that reads nothing and writes into a pipe of its own.
struct PipedStart {
  PROCESS_INFORMATION pi;
  HANDLE readEnd;  // ours, not inherited
};

Result<PipedStart> startPiped(const std::string& program, const std::vector<std::string>& args,
                              const std::string& cwd) {
  Handle nulIn{inheritableNul(GENERIC_READ)};
  if (nulIn.h == INVALID_HANDLE_VALUE) return Error("open NUL: " + systemErrorText(GetLastError()));
  HANDLE readEnd = nullptr;
  Handle writeEnd;
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  if (!CreatePipe(&readEnd, &writeEnd.h, &sa, 0)) return Error("CreatePipe: " + systemErrorText(GetLastError()));
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  auto pi = start(program, args, cwd, nulIn.h, writeEnd.h, writeEnd.h);
  if (!pi) {
    CloseHandle(readEnd);
    return pi.error();
  }
  return PipedStart{*pi, readEnd};
}

}  // namespace

Status spawnDetached(const std::string& program, const std::vector<std::string>& args, const std::string& cwd) {
  auto pi = startWithOurOutput(program, args, cwd);
  if (!pi) return pi.error();
  CloseHandle(pi->hThread);
  CloseHandle(pi->hProcess);
  return {};
}

namespace {

// Watched children's process handles by id: the handle, not the id, keeps the
// exit code readable after the child ends.
std::mutex watchedMu;
std::map<int, HANDLE> watched;

}  // namespace

Result<Child> spawnWatched(const std::string& program, const std::vector<std::string>& args, const std::string& cwd) {
  auto started = startPiped(program, args, cwd);
  if (!started) return started.error();
  CloseHandle(started->pi.hThread);
  int id = static_cast<int>(started->pi.dwProcessId);
  std::lock_guard lock(watchedMu);
  watched[id] = started->pi.hProcess;
  return Child{id, reinterpret_cast<intptr_t>(started->readEnd)};
}

void readChildOutput(const Child& child, const std::function<void(std::string_view)>& onData) {
  if (child.output == -1) return;
  HANDLE h = reinterpret_cast<HANDLE>(child.output);
  char buf[16 * 1024];
  DWORD n = 0;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) onData(std::string_view(buf, n));
  CloseHandle(h);
}

int waitChild(const Child& child) {
  HANDLE process = nullptr;
  {
    std::lock_guard lock(watchedMu);
    auto it = watched.find(child.pid);
    if (it == watched.end()) return -1;
    process = it->second;
    watched.erase(it);
  }
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  bool known = GetExitCodeProcess(process, &code) != 0;
  CloseHandle(process);
  return known ? static_cast<int>(code) : -1;
}

// Not followed on Windows yet: a job per game counted processes that were not
// the game's under wine, so the run ends with its first process, as before.
void waitChildSession(const Child&, bool, const std::function<void()>&) {}

namespace {

// The programs runAndCapture waits for now.
std::mutex capturedMu;
std::set<HANDLE> captured;

// Keeps a running program in `captured` while it is waited for.
struct CapturedRun {
  HANDLE h;
  explicit CapturedRun(HANDLE process) : h(process) {
    std::lock_guard lock(capturedMu);
    captured.insert(h);
  }
  ~CapturedRun() {
    std::lock_guard lock(capturedMu);
    captured.erase(h);
  }
};

// The job every captured run is put in: the system ends them all when the
// launcher's last handle to it closes, at its exit whatever the cause. Null
// when the system refuses one; the runs then end only on a normal close.
HANDLE killOnCloseJob() {
  static HANDLE job = [] {
    HANDLE h = CreateJobObjectW(nullptr, nullptr);
    if (!h) return HANDLE(nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(h, JobObjectExtendedLimitInformation, &info, sizeof info)) {
      CloseHandle(h);
      return HANDLE(nullptr);
    }
    return h;
  }();
  return job;
}

}  // namespace

void endCapturedRuns() {
  std::lock_guard lock(capturedMu);
  for (HANDLE h : captured) TerminateProcess(h, 1);
}

bool processAlive(int pid) {
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  bool alive = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
  CloseHandle(h);
  return alive;
}

int currentProcessId() { return static_cast<int>(GetCurrentProcessId()); }

Result<ProcessOutput> runAndCapture(const std::string& program, const std::vector<std::string>& args, size_t limit,
                                    const std::string& cwd, std::chrono::milliseconds timeout,
                                    const std::atomic<bool>* stop) {
  auto started = startPiped(program, args, cwd);
  if (!started) return started.error();
  HANDLE readEnd = started->readEnd;
  CloseHandle(started->pi.hThread);
  Handle process{started->pi.hProcess};
  // Ends with the launcher, even one killed outright.
  if (HANDLE job = killOnCloseJob()) AssignProcessToJobObject(job, process.h);
  CapturedRun running(process.h);

  // Pipes have no waiting with a time limit: a reader thread drains the
  // output. It owns the read end, so a run given up on leaves it to finish
  // on its own once the last writer (a grandchild, perhaps) is gone.
  auto out = std::make_shared<std::string>();
  std::promise<void> drained;
  std::future<void> done = drained.get_future();
  std::thread([readEnd, out, limit, drained = std::move(drained)]() mutable {
    char buf[4096];
    DWORD n = 0;
    // Keep draining past the limit so the child never blocks on a full pipe.
    while (ReadFile(readEnd, buf, sizeof buf, &n, nullptr) && n > 0)
      if (out->size() < limit) out->append(buf, std::min(static_cast<size_t>(n), limit - out->size()));
    CloseHandle(readEnd);
    drained.set_value();
  }).detach();

  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool timedOut = false, stopped = false;
  for (;;) {
    // Waits in slices of at most 200 ms while a stop may come.
    DWORD slice = stop ? 200 : INFINITE;
    if (timeout.count() > 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        timedOut = true;
        break;
      }
      slice = std::min<DWORD>(slice, static_cast<DWORD>(left.count()));
    }
    if (WaitForSingleObject(process.h, slice) == WAIT_OBJECT_0) break;
    if (stop && stop->load()) {
      stopped = true;
      break;
    }
  }
  // The output is complete once its last writer is gone.
  if (!timedOut && !stopped) {
    if (timeout.count() > 0)
      timedOut = done.wait_until(deadline) != std::future_status::ready;
    else
      done.wait();
  }
  if (timedOut || stopped) TerminateProcess(process.h, 1);
  if (stopped) return Error("已取消", ErrorKind::Cancelled);
  if (timedOut)
    return Error(strfmt("%s 在 %lld 毫秒内没有结束", program.c_str(), static_cast<long long>(timeout.count())));
  ProcessOutput po;
  po.output = std::move(*out);
  DWORD code = 0;
  po.exitCode = GetExitCodeProcess(process.h, &code) ? static_cast<int>(code) : -1;
  return po;
}

}  // namespace jev::platform
