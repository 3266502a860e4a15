/*
 * Serializes transfers per destination through a registry of mutexes keyed by absolute path: a
 * DestLock counts itself as a user under the registry lock, then waits on the path's mutex outside
 * it, and the last user to leave erases the entry.
 */
#include "core/dest_lock.h"

#include <map>
#include <mutex>

#include "core/fs.h"

namespace jev {

struct DestLock::Entry {
  std::mutex mu;
  int users = 0;
};

namespace {

std::mutex registryMu;
std::map<std::string, DestLock::Entry>& registry() {
  static auto* m = new std::map<std::string, DestLock::Entry>;
  return *m;
}

std::string lockKey(const std::string& dest) { return absolutePath(dest); }

}  // namespace

DestLock::DestLock(const std::string& dest) : key_(lockKey(dest)) {
  {
    std::lock_guard lock(registryMu);
    entry_ = &registry()[key_];  // map nodes stay put while others come and go
    entry_->users++;
  }
  entry_->mu.lock();
}

DestLock::~DestLock() {
  entry_->mu.unlock();
  std::lock_guard lock(registryMu);
  if (--entry_->users == 0) registry().erase(key_);
}

}  // namespace jev
