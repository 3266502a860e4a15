// What both systems' file calls share: the test hook, and moving a File.
#include "platform/file_fault.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace jev::platform {
namespace {

std::mutex hookMu;
std::shared_ptr<const FileFaultHook> hook;  // guarded by hookMu
// Lets injectedFault skip the mutex on each file call while no hook is set; the hook itself is
// still read under the lock.
std::atomic<bool> hookSet{false};

}  // namespace

int injectedFault(FileOp op, const std::string& path) {
  if (!hookSet.load(std::memory_order_relaxed)) return 0;
  // Copied out and called after the lock is released, so a running hook stays alive if it is
  // replaced meanwhile and may itself call setFileFaultHook.
  std::shared_ptr<const FileFaultHook> h;
  {
    std::lock_guard lock(hookMu);
    h = hook;
  }
  return h ? (*h)(op, path) : 0;
}

void setFileFaultHook(FileFaultHook h) {
  std::lock_guard lock(hookMu);
  hook = h ? std::make_shared<const FileFaultHook>(std::move(h)) : nullptr;
  hookSet = static_cast<bool>(hook);
}

File::~File() { (void)close(); }

// The source's handle becomes -1 so its destructor closes nothing.
File::File(File&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) { other.handle_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    (void)close();
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    other.handle_ = -1;
  }
  return *this;
}

}  // namespace jev::platform
