#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "core/defaults.h"
#include "core/dest_lock.h"
#include "core/download.h"
#include "core/fs.h"
#include "core/mirror.h"
#include "core/mirror_order.h"
#include "core/part_file.h"
#include "core/retry.h"
#include "core/transfer_slots.h"
#include "base/log.h"

namespace jev {

Status Downloader::DownloadBatch(const std::vector<BatchTask>& tasks, int concurrency,
                                 const BatchProgressFunc& onProgress) const {
  if (tasks.empty()) return {};
  if (concurrency < 1) concurrency = kDefaultConcurrency;
  size_t slots = std::min(tasks.size(), static_cast<size_t>(concurrency));
  int total = static_cast<int>(tasks.size());

  // A fixed pool of workers taking tasks in list order: never more running
  // than slots, and every task reported once.
  std::atomic<size_t> next{0};
  std::atomic<int> finished{0};
  std::mutex errMu;
  std::optional<Error> firstErr;
  auto worker = [&] {
    for (;;) {
      size_t i = next.fetch_add(1);
      if (i >= tasks.size()) return;
      Status s;
      {
        SlotHold slot(Slots.get());
        s = downloadTaskWithFallback(tasks[i]);
      }
      if (!s) {
        if (Missing) Missing->add(s.error());
        std::lock_guard lock(errMu);
        if (!firstErr) firstErr = s.error();
      }
      int done = finished.fetch_add(1) + 1;
      if (onProgress) onProgress(done, total, tasks[i].Name);
    }
  };
  std::vector<std::thread> workers;
  workers.reserve(slots);
  for (size_t i = 0; i < slots; i++) {
    try {
      workers.emplace_back(worker);
    } catch (const std::system_error& e) {
      // Fewer workers still take every task; with none, this thread does.
      logLine(std::string("无法创建下载线程: ") + e.what());
      break;
    }
  }
  if (workers.empty()) worker();
  for (auto& t : workers) t.join();

  if (firstErr) return Error::wrap("部分文件下载失败", *firstErr);
  return {};
}

Status Downloader::downloadTaskWithFallback(const BatchTask& task) const {
  if (Status s = makeDirs(dirName(task.Dest)); !s) return s;
  DestLock lock(task.Dest);
  if (!task.SHA1.empty()) {
    auto m = fileSHA1Match(task.Dest, task.SHA1);
    if (m && *m) return {};
  }

  std::vector<std::string> candidates = candidatesWithAlternatives(task.URL, task.AltURLs);
  if (candidates.empty()) return {};
  auto part = PartFile::claim(task.Dest);
  if (!part) return part.error();
  if (part->waited() && !task.SHA1.empty()) {
    // Another launcher fetched the same file meanwhile.
    auto m = fileSHA1Match(task.Dest, task.SHA1);
    if (m && *m) return {};
  }
  return tryArranged(Mirrors.get(), candidates, kBatchFileRetry, [&](const std::string& url, size_t) {
    return placedBytes(simpleDownloadInternal(url, *part, task.SHA1, true, true), task.Dest);
  }, Pause);
}

}  // namespace jev
