// File downloads: one file through its mirror candidates (ranged when large),
// and batches of files with bounded concurrency. Every file goes through
// "<dest>.tmp" (claimed across processes, see part_file.h) and replaces
// `dest` by a rename only after the SHA-1 check of the bytes on disk.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "core/cancel.h"
#include "core/defaults.h"
#include "core/missing_files.h"
#include "core/retry.h"

namespace jev {

class MirrorOrder;
class PartFile;
class TransferSlots;
class VerifiedFiles;

// Byte progress of one file: bytes so far, expected bytes (<= 0 when the
// server gives no length), the destination's file name. Called from transfer
// threads without a lock held: calls may overlap.
using ProgressFunc = std::function<void(int64_t done, int64_t total, const std::string& name)>;

// One file of a batch.
struct BatchTask {
  std::string URL;                   // upstream URL, may be empty
  std::vector<std::string> AltURLs;  // tried after URL, in order
  std::string Dest;
  std::string SHA1;   // 40 lower-case hex digits, or empty
  std::string Name;   // label for the progress callback
  int64_t Size = -1;  // bytes, when the index names them; -1: unknown
};

// Per-file progress of a batch: files finished so far (successful or not),
// file count, Name of the file that just finished. Each count from 1 to total
// arrives exactly once, possibly out of order and from several threads at once.
using BatchProgressFunc = std::function<void(int done, int total, const std::string& name)>;

struct Downloader {
  int Concurrency = kDefaultConcurrency;  // upper bound for the ranges of one ranged transfer
  ProgressFunc OnProgress;                // progress of single-file transfers; never empty
  PauseFunc Pause;                        // retry pauses; empty means sleep
  // When set, every batch task that fails is counted here (shared by copies).
  std::shared_ptr<MissingFiles> Missing;
  // The install's source order (mirror_order.h); null: the usual order.
  std::shared_ptr<MirrorOrder> Mirrors;
  // When set, the connections this downloader's batches open, with the
  // extra ranges of their large files, all count against these slots
  // (shared by copies and by the other stages of the install).
  std::shared_ptr<TransferSlots> Slots;
  // Present files with a known SHA-1 are read in full, whatever their game
  // directory's verified-files record (verified_files.h) says, and recorded
  // anew: the repair of a version's files. Off: a present file whose stamp
  // is the recorded one is taken as it is.
  bool Rehash = false;
  // The records of the Download or DownloadBatch call under way: set by
  // those calls on their own copy, and written when they end.
  VerifiedFiles* Verified = nullptr;
  // The job's cancel flag (cancel.h), taken from the creating thread by
  // NewDownloader: once set, every transfer ends and no new one starts.
  CancelFlag Cancel;

  // Puts the file at `url` on `dest`. Skips the transfer when `dest` already
  // has `sha1` (see inPlace). Tries the mirror candidates in order, 3 attempts each with
  // attempt x 300 ms pauses; fails with "下载失败 <url>: <last error>".
  // Blocks; transfers to one destination path run one at a time.
  Status Download(const std::string& url, const std::string& dest, const std::string& sha1) const;

  // Fetches every task, at most `concurrency` at a time (below 1: 16), and
  // reports each finished task. Returns when all have ended; the first
  // failure in time is returned as "部分文件下载失败: <error>".
  Status DownloadBatch(const std::vector<BatchTask>& tasks, int concurrency, const BatchProgressFunc& onProgress) const;

  // One batch task: URL, AltURLs, then the mirrors of URL (repeats dropped),
  // 2 attempts each with attempt x 200 ms pauses; the last error as is.
  Status downloadTaskWithFallback(const BatchTask& task) const;

  // One attempt of a batch task on one URL, without progress. Every byte is
  // asked for once: a file known to be 1 MiB or more goes by ranges at once,
  // a smaller one as one stream; one of unknown size starts as a range
  // request for its first MiB (see simpleDownloadInternal).
  Status tryBatchDownload(const std::string& url, PartFile& part, const BatchTask& task) const;

  // One attempt on one URL: size probe, ranged transfer for files of 1 MiB
  // and more, single stream otherwise or when the ranged transfer fails.
  Status tryDownload(const std::string& url, PartFile& part, const std::string& sha1) const;

  // Size of the file at `url` when the server takes byte ranges.
  Result<int64_t> headSize(const std::string& url) const;

  // `size` bytes of `url` in parallel byte ranges into the claimed
  // temporary file, verified as they are on disk, then renamed onto its
  // destination; `silent` reports no progress. The first `have` bytes are on
  // disk already and are not asked for again.
  Status chunkedDownload(const std::string& url, PartFile& part, int64_t size, const std::string& sha1,
                         bool silent = false, int64_t have = 0) const;

  // One GET into the claimed temporary file, verified as it is on disk, then
  // renamed; `silent` reports no progress. With `firstMiB` set the GET asks
  // for the file's first MiB as a byte range: the answer's Content-Range
  // tells the whole size, and a larger file continues by ranges from there
  // (a single stream again if they fail), so a large file neither runs on a
  // single connection nor has any byte fetched twice. A server that ignores
  // the range sends the whole file in that answer.
  Status simpleDownloadInternal(const std::string& url, PartFile& part, const std::string& sha1, bool silent,
                                bool firstMiB = false) const;

  // Runs `call` on a copy of this downloader that records the files it
  // verifies (Verified), then writes those records.
  Status recordingVerified(const std::function<Status(const Downloader&)>& call) const;

  // Whether `dest` holds `sha1` (never when it is empty): known from the
  // verified-files record, or read in full and then recorded.
  bool inPlace(const std::string& dest, const std::string& sha1) const;

  // Calls OnProgress with `done` clamped into 0..total when total > 0.
  void report(int64_t done, int64_t total, const std::string& name) const;
};

// A Downloader with Concurrency 16, a progress callback that does nothing
// and the source order of the install running on this thread.
Downloader NewDownloader();

// What a transfer that ended with `placed` put on `dest`, in bytes (for the
// source measurements).
Result<int64_t> placedBytes(const Status& placed, const std::string& dest);

// Whether the file at `path` has the SHA-1 `want` (40 lower-case hex digits,
// compared exactly). A missing or unreadable file is (false, error).
Result<bool> fileSHA1Match(const std::string& path, const std::string& want);

// Whether a regular file is at `path` with the SHA-1 `sha1` (any such file
// when `sha1` is empty).
bool fileHolds(const std::string& path, const std::string& sha1);

}  // namespace jev
