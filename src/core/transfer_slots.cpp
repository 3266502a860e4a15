#include "core/transfer_slots.h"

#include <algorithm>

namespace jev {

TransferSlots::TransferSlots(int count) : limit_(std::max(count, 1)) {}

void TransferSlots::acquire() {
  (void)acquireUnless([] { return false; });
}

bool TransferSlots::acquireUnless(const std::function<bool()>& gone) {
  std::unique_lock lock(mu_);
  if (waiters_.empty() && held_ < limit_) {
    held_++;
    peak_ = std::max(peak_, held_);
    return true;
  }
  std::condition_variable turn;
  waiters_.push_back(&turn);
  turn.wait(lock, [&] { return (waiters_.front() == &turn && held_ < limit_) || gone(); });
  if (waiters_.front() != &turn || held_ >= limit_) {
    // Given up: out of the line, which may let the next one go.
    waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &turn));
    if (!waiters_.empty() && held_ < limit_) waiters_.front()->notify_one();
    return false;
  }
  waiters_.pop_front();
  held_++;
  peak_ = std::max(peak_, held_);
  // The next in line may be able to go too.
  if (!waiters_.empty() && held_ < limit_) waiters_.front()->notify_one();
  return true;
}

void TransferSlots::wake() {
  std::lock_guard lock(mu_);
  for (std::condition_variable* w : waiters_) w->notify_one();
}

void TransferSlots::release() {
  std::lock_guard lock(mu_);
  held_--;
  // Woken under the lock: the waiter cannot leave (and end its condition) before.
  if (!waiters_.empty()) waiters_.front()->notify_one();
}

int TransferSlots::peak() const {
  std::lock_guard lock(mu_);
  return peak_;
}

}  // namespace jev
