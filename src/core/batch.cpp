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
  if (!Verified) {
    return recordingVerified([&](const Downloader& d) { return d.DownloadBatch(tasks, concurrency, onProgress); });
  }
  if (concurrency < 1) concurrency = kDefaultConcurrency;
  size_t slots = std::min(tasks.size(), static_cast<size_t>(concurrency));
  int total = static_cast<int>(tasks.size());
  // The ranges of large files take turns with the files for the batch's
  // connections, unless the install shares its own among its stages.
  Downloader d = *this;
  if (!d.Slots) d.Slots = std::make_shared<TransferSlots>(concurrency);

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
        SlotHold slot(d.Slots.get());
        s = d.downloadTaskWithFallback(tasks[i]);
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
  if (isCancelled(Cancel)) return cancelledError();
  if (Status s = makeDirs(dirName(task.Dest)); !s) return s;
  DestLock lock(task.Dest);
  if (inPlace(task.Dest, task.SHA1)) return {};

  std::vector<std::string> candidates = candidatesWithAlternatives(task.URL, task.AltURLs);
  if (candidates.empty()) return {};
  auto part = PartFile::claim(task.Dest);
  if (!part) return part.error();
  // Another launcher may have fetched the same file meanwhile.
  if (part->waited() && inPlace(task.Dest, task.SHA1)) return {};
  return tryArranged(
      Mirrors.get(), candidates, kBatchFileRetry,
      [&](const std::string& url, size_t) { return placedBytes(tryBatchDownload(url, *part, task), task.Dest); },
      Pause);
}

}  // namespace jev
