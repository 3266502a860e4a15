// A job the player cancels: one flag per job, seen by every stage, transfer
// and installer of it. Code deep inside a job finds the flag through the
// scope its thread runs in, as the source order is found (mirror_order.h);
// threads a job starts carry it on (a Downloader holds its own copy).
#pragma once

#include <atomic>
#include <memory>

#include "base/error.h"

namespace jev {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

CancelFlag newCancelFlag();

// Whether `flag` is set (never for a null flag).
bool isCancelled(const CancelFlag& flag);

// What a cancelled step returns: "已取消", ErrorKind::Cancelled.
Error cancelledError();

// Makes `flag` the current job's flag on this thread while alive.
class CancelScope {
 public:
  explicit CancelScope(CancelFlag flag);
  ~CancelScope();
  CancelScope(const CancelScope&) = delete;
  CancelScope& operator=(const CancelScope&) = delete;

 private:
  friend CancelFlag currentCancel();
  CancelFlag flag_;
  CancelScope* previous_;
};

// The flag of the job this thread runs for; null outside any job.
CancelFlag currentCancel();

}  // namespace jev
