/*
 * Keeps a process-wide map from job id to cancel flag, so a bound call from the page can set the
 * flag of a running job. A CancellableJob adds its entry on construction and removes it on
 * destruction, and goCancelJob sets the flag under the same mutex.
 */
#include "ui/job_cancel.h"

#include <map>
#include <mutex>

#include "base/log.h"
#include "ui/bridge.h"

namespace jev {
namespace {

std::mutex jobsMu;
std::map<std::string, CancelFlag> running;

}  // namespace

CancellableJob::CancellableJob(std::string job) : job_(std::move(job)), flag_(newCancelFlag()), scope_(flag_) {
  std::lock_guard lock(jobsMu);
  // A second job with the same id replaces the entry, so a cancel reaches only the newest.
  running[job_] = flag_;
}

CancellableJob::~CancellableJob() {
  std::lock_guard lock(jobsMu);
  // A later job of the same id keeps its own entry.
  auto it = running.find(job_);
  if (it != running.end() && it->second == flag_) running.erase(it);
}

std::string goCancelJob(const std::string& job) {
  std::lock_guard lock(jobsMu);
  auto it = running.find(job);
  if (it == running.end()) return errorJSON("这个任务已经结束，无法取消");
  // This only sets the flag; the job stops when its own code checks it.
  it->second->store(true);
  logLine("玩家取消了任务 " + job);
  return "ok";
}

}  // namespace jev
