#include "core/transfer_slots.h"

#include <algorithm>

namespace jev {

TransferSlots::TransferSlots(int count) : limit_(std::max(count, 1)) {}

void TransferSlots::acquire() {
  std::unique_lock lock(mu_);
  const uint64_t ticket = nextTicket_++;
  cv_.wait(lock, [&] { return ticket == serving_ && held_ < limit_; });
  serving_++;
  held_++;
  peak_ = std::max(peak_, held_);
  // The next ticket may be able to go too.
  cv_.notify_all();
}

void TransferSlots::release() {
  {
    std::lock_guard lock(mu_);
    held_--;
  }
  cv_.notify_all();
}

int TransferSlots::peak() const {
  std::lock_guard lock(mu_);
  return peak_;
}

}  // namespace jev
