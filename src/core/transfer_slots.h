// The connections one install may have open at once, shared by the stages
// that download at the same time (libraries, assets, the Java runtime).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace jev {

class TransferSlots {
 public:
  explicit TransferSlots(int count);

  // Waits for a free slot. Waiters are served in arrival order, so the
  // ranges of a large file queue fairly with the next files of a batch.
  void acquire();
  // As acquire, unless `gone` turns true first (it is asked again at every
  // release and wake); returns whether a slot was taken. For a helper whose
  // work may be done by others while it waits.
  bool acquireUnless(const std::function<bool()>& gone);
  void release();
  // Makes the waiters of acquireUnless ask their `gone` again.
  void wake();

  int limit() const { return limit_; }
  // The most slots ever held at once.
  int peak() const;

 private:
  const int limit_;
  mutable std::mutex mu_;
  int held_ = 0;
  int peak_ = 0;
  // Each waiter sleeps on its own condition, first in line at the front: a
  // release wakes the one whose turn it is, not every waiting range.
  std::deque<std::condition_variable*> waiters_;
};

// Holds one slot of `slots` (none when null) while it lives.
class SlotHold {
 public:
  explicit SlotHold(TransferSlots* slots) : slots_(slots) {
    if (slots_) slots_->acquire();
  }
  ~SlotHold() {
    if (slots_) slots_->release();
  }
  SlotHold(const SlotHold&) = delete;
  SlotHold& operator=(const SlotHold&) = delete;

 private:
  TransferSlots* slots_;
};

}  // namespace jev
