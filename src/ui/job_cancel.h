// Jobs the player may cancel from the task panel, by the id the page gave
// them: an install or launch, a community download.
#pragma once

#include <string>

#include "core/cancel.h"

namespace jev {

// While alive, `job` can be cancelled by goCancelJob, and the constructing
// thread runs under the job's flag (whatever it starts carries it on).
class CancellableJob {
 public:
  explicit CancellableJob(std::string job);
  ~CancellableJob();
  CancellableJob(const CancellableJob&) = delete;
  CancellableJob& operator=(const CancellableJob&) = delete;

  bool cancelled() const { return isCancelled(flag_); }

 private:
  std::string job_;
  CancelFlag flag_;
  CancelScope scope_;
};

// Bound: cancels the running job `job`; its outcome then says so. "ok", or
// an error object when no job of that id runs (it has just ended).
std::string goCancelJob(const std::string& job);

}  // namespace jev
