// Transfer slots shared by threads: never more held than the limit, and every
// waiter gets its turn.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/transfer_slots.h"

namespace jev {
namespace {

TEST(TransferSlots, ThreadsNeverHoldMoreThanTheLimitAndAllGetTheirTurn) {
  TransferSlots slots(3);
  std::atomic<int> holding{0}, most{0}, turns{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; t++) {
    threads.emplace_back([&] {
      for (int i = 0; i < 100; i++) {
        SlotHold hold(&slots);
        int now = ++holding;
        for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
        }
        std::this_thread::yield();
        --holding;
        ++turns;
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(turns.load(), 800);
  EXPECT_LE(most.load(), 3);
  EXPECT_LE(slots.peak(), 3);
  EXPECT_GE(slots.peak(), 1);
  SlotHold none(nullptr);  // no slots: holds nothing, never waits
}

}  // namespace
}  // namespace jev
