#include "core/download.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "base/log.h"
#include "base/text.h"
#include "core/defaults.h"
#include "core/dest_lock.h"
#include "core/fs.h"
#include "core/hash.h"
#include "core/http.h"
#include "core/mirror.h"
#include "core/mirror_order.h"
#include "core/part_file.h"
#include "core/retry.h"
#include "core/transfer_slots.h"
#include "core/verified_files.h"
#include "platform/file.h"

namespace jev {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int64_t kMiB = 1048576;
constexpr int64_t k20MiB = 20 * kMiB;
constexpr auto kReportEvery = std::chrono::milliseconds(200);

// Puts a finished transfer in place: the bytes on disk are hashed, and only
// a match replaces `dest` (and is recorded as verified); anything else is
// emptied for the next attempt.
Status finishPart(PartFile& part, const std::string& sha1, const std::string& onDisk, VerifiedFiles* verified) {
  if (!sha1.empty() && onDisk != sha1) {
    (void)part.reset();
    return Error("SHA1 校验失败", ErrorKind::Verification, ErrorCode::Verification);
  }
  // The stamp of the bytes just hashed; the rename keeps it.
  Result<platform::FileStamp> stamp = part.file().stamp();
  if (Status s = part.commit(); !s) return s;
  if (verified && !sha1.empty() && stamp) verified->note(part.dest(), *stamp, sha1);
  return {};
}

// The file name shown with progress.
std::string progressName(const std::string& dest) { return baseName(dest); }

// Writes a range's pieces at consecutive offsets of its file, gathered into
// writes of up to 64 KiB: TLS hands a body over 16 KiB at a time, and every
// write takes the file's lock, for which the ranges of one file queue up.
// The buffer lives on the range worker's stack: a heap block for each range
// of each large file left the allocator's per-thread arenas holding tens of
// megabytes. (A single stream has its file to itself and writes its pieces as
// they come.)
class GatheredWrites {
 public:
  static constexpr size_t kSize = 64 * 1024;

  GatheredWrites(platform::File& file, int64_t offset, char (&buf)[kSize]) : file_(file), end_(offset), buf_(buf) {}

  Status add(const char* data, size_t n) {
    if (used_ + n > kSize) {
      if (Status s = flush(); !s) return s;
    }
    if (n >= kSize) return put(data, n);
    std::memcpy(buf_ + used_, data, n);
    used_ += n;
    return {};
  }

  Status flush() {
    if (used_ == 0) return {};
    size_t n = std::exchange(used_, 0);
    return put(buf_, n);
  }

  // Where the bytes on disk end.
  int64_t end() const { return end_; }

 private:
  Status put(const char* data, size_t n) {
    if (Status s = file_.writeAllAt(data, n, end_); !s) return s;
    end_ += static_cast<int64_t>(n);
    return {};
  }

  platform::File& file_;
  int64_t end_;
  char* buf_;
  size_t used_ = 0;
};

// The first header of that name (compared without regard to case).
std::optional<std::string> headerValue(const HttpHeaders& headers, const char* name) {
  for (const auto& [k, v] : headers) {
    if (strcasecmp(k.c_str(), name) == 0) return v;
  }
  return std::nullopt;
}

// A Content-Range value "bytes <start>-<end>/<size>"; size -1 when given as "*".
struct ContentRange {
  int64_t start = 0, end = 0, size = -1;
};

std::optional<ContentRange> parseContentRange(const std::string& v) {
  long long a = -1, b = -1, n = -1;
  char star = 0;
  ContentRange r;
  if (std::sscanf(v.c_str(), "bytes %lld-%lld/%lld", &a, &b, &n) == 3 && n > b) {
    r.size = n;
  } else if (std::sscanf(v.c_str(), "bytes %lld-%lld/%c", &a, &b, &star) != 3 || star != '*') {
    return std::nullopt;
  }
  if (a < 0 || b < a) return std::nullopt;
  r.start = a;
  r.end = b;
  return r;
}

}  // namespace

Result<int64_t> placedBytes(const Status& placed, const std::string& dest) {
  if (!placed) return placed.error();
  std::error_code ec;
  auto size = std::filesystem::file_size(toPath(dest), ec);
  return ec ? int64_t{0} : static_cast<int64_t>(size);
}

Downloader NewDownloader() {
  Downloader d;
  d.Concurrency = kDefaultConcurrency;
  d.OnProgress = [](int64_t, int64_t, const std::string&) {};
  d.Mirrors = currentMirrorOrder();
  d.Cancel = currentCancel();
  return d;
}

void Downloader::report(int64_t done, int64_t total, const std::string& name) const {
  if (!OnProgress) return;
  if (total > 0) done = std::clamp<int64_t>(done, 0, total);
  OnProgress(done, total, name);
}

Result<bool> fileSHA1Match(const std::string& path, const std::string& want) {
  auto f = platform::openFile(path, platform::OpenMode::Read);
  if (!f) return f.error();
  auto got = sha1OfFile(*f);
  if (!got) return got.error();
  return *got == want;
}

bool fileHolds(const std::string& path, const std::string& sha1) {
  if (!isRegularFile(path)) return false;
  if (sha1.empty()) return true;
  Result<bool> match = fileSHA1Match(path, sha1);
  return match && *match;
}

bool Downloader::inPlace(const std::string& dest, const std::string& sha1) const {
  if (sha1.empty()) return false;
  if (Verified && !Rehash && Verified->known(dest, sha1)) return true;
  auto f = platform::openFile(dest, platform::OpenMode::Read);
  if (!f) return false;
  auto before = f->stamp();
  auto got = sha1OfFile(*f);
  if (!got || *got != sha1) return false;
  // Recorded only when nothing wrote to the file while it was read.
  auto after = f->stamp();
  if (Verified && before && after && *before == *after) Verified->note(dest, *after, sha1);
  return true;
}

Status Downloader::recordingVerified(const std::function<Status(const Downloader&)>& call) const {
  VerifiedFiles verified;
  Downloader d = *this;
  d.Verified = &verified;
  Status s = call(d);
  if (Status saved = verified.save(); !saved) logLine(saved.error().message());
  return s;
}

Status Downloader::Download(const std::string& url, const std::string& dest, const std::string& sha1) const {
  if (!Verified) return recordingVerified([&](const Downloader& d) { return d.Download(url, dest, sha1); });
  if (isCancelled(Cancel)) return cancelledError();
  if (Status s = makeDirs(dirName(dest)); !s) return s;
  DestLock lock(dest);
  if (inPlace(dest, sha1)) return {};
  auto part = PartFile::claim(dest);
  if (!part) return Error::wrap(strfmt("下载失败 %s", url.c_str()), part.error());
  // Another launcher may have fetched the same file meanwhile.
  if (part->waited() && inPlace(dest, sha1)) return {};
  Status s = tryArranged(
      Mirrors.get(), ToMirrors(url), kFileRetry,
      [&](const std::string& candidate, size_t) { return placedBytes(tryDownload(candidate, *part, sha1), dest); },
      Pause);
  if (!s) return Error::wrap(strfmt("下载失败 %s", url.c_str()), s.error());
  return {};
}

Status Downloader::tryDownload(const std::string& url, PartFile& part, const std::string& sha1) const {
  auto size = headSize(url);
  if (size && *size >= kMiB) {
    if (chunkedDownload(url, part, *size, sha1)) return {};
  }
  return simpleDownloadInternal(url, part, sha1, false);
}

Result<int64_t> Downloader::headSize(const std::string& url) const {
  long status = 0;
  int64_t length = -1;
  std::optional<std::string> acceptRanges;
  StreamRequest req;
  req.method = "HEAD";
  req.url = url;
  req.cancel = Cancel;
  req.onHeaders = [&](long st, int64_t len, const HttpHeaders& headers) -> Status {
    status = st;
    length = len;
    for (const auto& [k, v] : headers) {
      if (strcasecmp(k.c_str(), "Accept-Ranges") == 0) {
        acceptRanges = v;
        break;
      }
    }
    return {};
  };
  auto r = DownloadClient.Stream(req);
  if (!r) return r.error();
  if (status != 200) return httpStatusError(status, url);
  if (acceptRanges && *acceptRanges == "bytes") {
    if (length > 0) return length;
    return Error("unknown content length");
  }
  return Error("no range support");
}

namespace {

// Hashes a file that is being written by parallel ranges, in file order,
// reading back each range's written prefix while the ranges still run, so
// that little hashing is left once the last byte arrives.
class OrderedHasher {
 public:
  struct Span {
    int64_t start, end;               // inclusive
    std::atomic<int64_t> written{0};  // contiguous bytes from start
  };

  OrderedHasher(platform::File& file, std::vector<Span>& spans) : file_(file), spans_(spans) {
    thread_ = std::thread([this] { run(); });
  }
  ~OrderedHasher() { stop(); }

  // A range made progress.
  void poke() { cv_.notify_one(); }

  // Waits for the hash of the whole file; "" when a read failed or it was stopped.
  std::string finish() {
    if (thread_.joinable()) thread_.join();
    return failed_ ? "" : hash_.hex();
  }

  void stop() {
    stopped_ = true;
    cv_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void run() {
    std::vector<char> buf(256 * 1024);
    for (auto& span : spans_) {
      int64_t pos = span.start;
      while (pos <= span.end) {
        int64_t avail = span.start + span.written.load() - pos;
        if (avail <= 0) {
          if (stopped_) {
            failed_ = true;
            return;
          }
          std::unique_lock lock(mu_);
          cv_.wait_for(lock, std::chrono::milliseconds(5));
          continue;
        }
        size_t want = static_cast<size_t>(std::min<int64_t>(avail, static_cast<int64_t>(buf.size())));
        auto n = file_.readAt(buf.data(), want, pos);
        if (!n || *n == 0) {
          failed_ = true;
          return;
        }
        hash_.update(buf.data(), *n);
        pos += static_cast<int64_t>(*n);
      }
    }
  }

  platform::File& file_;
  std::vector<Span>& spans_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::atomic<bool> stopped_{false};
  bool failed_ = false;
  Sha1 hash_;
  std::thread thread_;
};

// What the ranges of one chunked transfer share.
struct ChunkShared {
  const Downloader* d;
  std::string url, name;
  platform::File* file;
  int64_t size;
  std::atomic<int64_t> done{0};
  std::mutex mu;  // guards lastReport and err
  Clock::time_point lastReport;
  std::optional<Error> err;
  OrderedHasher* hasher = nullptr;
  CancelFlag cancel;  // the downloader's
};

// One byte range start..end (inclusive) into the shared temporary file.
Status downloadChunk(ChunkShared& sh, OrderedHasher::Span& span) {
  const int64_t start = span.start, end = span.end;
  int64_t off = start;  // received up to here
  char gathered[GatheredWrites::kSize];
  GatheredWrites out(*sh.file, start, gathered);
  // The hasher follows what is on disk.
  auto wrote = [&] {
    span.written.store(out.end() - start);
    if (sh.hasher) sh.hasher->poke();
  };
  StreamRequest req;
  req.url = sh.url;
  req.cancel = sh.cancel;
  req.headers = {{"Range", strfmt("bytes=%lld-%lld", (long long)start, (long long)end)}};
  req.onHeaders = [&](long status, int64_t, const HttpHeaders& headers) -> Status {
    if (status != 206) return Error(strfmt("服务器不支持 Range（返回 %ld）", status));
    // A 206 for some other range, or of a file of another size, would land
    // its bytes in the wrong place.
    std::optional<std::string> answered = headerValue(headers, "Content-Range");
    if (!answered) return {};
    std::optional<ContentRange> got = parseContentRange(*answered);
    if (!got || got->start != start || got->end != end || (got->size >= 0 && got->size != sh.size)) {
      return Error(strfmt("Range 不符：请求 %lld-%lld/%lld，返回 %s", (long long)start, (long long)end,
                          (long long)sh.size, answered->c_str()));
    }
    return {};
  };
  req.onBody = [&](const char* data, size_t n) -> Status {
    if (off + static_cast<int64_t>(n) > end + 1) {
      return Error(strfmt("Range 数据过长：%lld-%lld", (long long)start, (long long)end));
    }
    int64_t before = out.end();
    if (Status s = out.add(data, n); !s) return s;
    if (out.end() != before) wrote();
    off += static_cast<int64_t>(n);
    int64_t done = sh.done.fetch_add(static_cast<int64_t>(n)) + static_cast<int64_t>(n);
    bool due = false;
    {
      std::lock_guard lock(sh.mu);
      auto now = Clock::now();
      if (now - sh.lastReport > kReportEvery) {
        sh.lastReport = now;
        due = true;
      }
    }
    if (due && sh.d) sh.d->report(done, sh.size, sh.name);
    return {};
  };
  auto r = DownloadClient.Stream(req);
  if (!r) return r.error();
  if (Status s = out.flush(); !s) return s;
  wrote();
  // A range that ends early would leave zeros behind.
  if (off != end + 1) {
    return Error(strfmt("Range 数据不完整：%lld-%lld 只收到 %lld 字节", (long long)start, (long long)end,
                        (long long)(off - start)));
  }
  return {};
}

}  // namespace

Status Downloader::chunkedDownload(const std::string& url, PartFile& part, int64_t size, const std::string& sha1,
                                   bool silent, int64_t have) const {
  platform::File& file = part.file();
  if (have == 0) {
    if (Status s = part.reset(); !s) return s;
  }
  if (Status s = file.truncate(size); !s) return s;

  const int64_t rest = size - have;
  int64_t n = std::min<int64_t>(Concurrency, rest / kMiB + 1);
  if (n < 1) n = 1;
  if (size > k20MiB && n < 32) n = 32;
  int64_t chunkSize = rest / n;

  ChunkShared sh;
  sh.d = silent ? nullptr : this;
  sh.url = url;
  sh.name = progressName(part.dest());
  sh.file = &file;
  sh.size = size;
  sh.cancel = Cancel;
  sh.done = have;
  sh.lastReport = Clock::now();

  // The bytes on disk already are the first span, hashed but not asked for.
  const size_t first = have > 0 ? 1 : 0;
  std::vector<OrderedHasher::Span> spans(first + static_cast<size_t>(n));
  if (first) {
    spans[0].start = 0;
    spans[0].end = have - 1;
    spans[0].written = have;
  }
  for (int64_t i = 0; i < n; i++) {
    spans[first + i].start = have + i * chunkSize;
    spans[first + i].end = (i == n - 1) ? size - 1 : have + (i + 1) * chunkSize - 1;
  }
  std::optional<OrderedHasher> hasher;
  if (!sha1.empty()) {
    try {
      hasher.emplace(file, spans);
    } catch (const std::system_error& e) {
      (void)part.reset();
      return Error(std::string("无法创建下载线程: ") + e.what());
    }
    sh.hasher = &*hasher;
  }

  // Up to n connections take the ranges in file order. Under shared slots
  // the first runs on the slot its caller holds and every other one waits
  // for a slot of its own, so an install never exceeds its connections.
  // Every range is asked for, also after one failed.
  std::atomic<size_t> nextSpan{first};
  auto fail = [&](Error e) {
    std::lock_guard lock(sh.mu);
    if (!sh.err) sh.err = std::move(e);
  };
  // A connection still waiting for its slot when every range has been taken
  // by the others gives up, so that none waits on slots held by transfers
  // that wait for it.
  auto allTaken = [&] { return nextSpan.load() >= spans.size(); };
  auto connection = [&](bool pooled) {
    TransferSlots* slots = pooled ? Slots.get() : nullptr;
    if (slots && !slots->acquireUnless(allTaken)) return;
    for (;;) {
      size_t i = nextSpan.fetch_add(1);
      if (i >= spans.size()) break;
      if (Status s = downloadChunk(sh, spans[i]); !s) fail(s.error());
    }
    if (slots) slots->release();
    if (Slots) Slots->wake();
  };
  std::vector<std::thread> ranges;
  ranges.reserve(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; i++) {
    try {
      ranges.emplace_back(connection, i > 0);
    } catch (const std::system_error& e) {
      // Out of threads: the transfer fails as an attempt; the ranges already
      // running end on their own.
      fail(Error(std::string("无法创建下载线程: ") + e.what()));
      break;
    }
  }
  for (auto& t : ranges) t.join();

  if (sh.err) {
    if (hasher) hasher->stop();
    (void)part.reset();
    return *sh.err;
  }
  if (!silent) report(size, size, sh.name);
  std::string got = hasher ? hasher->finish() : "";
  return finishPart(part, sha1, got, Verified);
}

Status Downloader::tryBatchDownload(const std::string& url, PartFile& part, const BatchTask& task) const {
  if (task.Size >= kMiB) {
    if (chunkedDownload(url, part, task.Size, task.SHA1, true)) return {};
    return simpleDownloadInternal(url, part, task.SHA1, true);
  }
  return simpleDownloadInternal(url, part, task.SHA1, true, task.Size < 0);
}

Status Downloader::simpleDownloadInternal(const std::string& url, PartFile& part, const std::string& sha1, bool silent,
                                          bool firstMiB) const {
  std::string name = progressName(part.dest());
  platform::File& file = part.file();
  int64_t done = 0, total = -1;
  int64_t fileSize = -1;  // the whole file's, when a range of it came back
  bool empty = false;     // nothing at offset 0 to send
  Clock::time_point lastReport;

  StreamRequest req;
  req.url = url;
  req.cancel = Cancel;
  req.allowPlainRedirect = !sha1.empty();
  if (firstMiB) req.headers = {{"Range", strfmt("bytes=0-%lld", (long long)(kMiB - 1))}};
  req.onHeaders = [&](long status, int64_t length, const HttpHeaders& headers) -> Status {
    if (firstMiB && status == 416) {
      empty = true;
      return Error("empty");
    }
    if (firstMiB && status == 206) {
      std::optional<std::string> answered = headerValue(headers, "Content-Range");
      std::optional<ContentRange> got = answered ? parseContentRange(*answered) : std::nullopt;
      if (!got || got->start != 0 || got->size < 0) {
        return Error(strfmt("GET %s: Range 不符：请求 0-%lld，返回 %s", url.c_str(), (long long)(kMiB - 1),
                            answered ? answered->c_str() : "(无 Content-Range)"));
      }
      fileSize = got->size;
      length = got->end + 1;
    } else if (status != 200) {
      return httpStatusError(status, url);
    }
    if (Status s = part.reset(); !s) return s;
    total = length;
    lastReport = Clock::now();
    return {};
  };
  req.onBody = [&](const char* data, size_t n) -> Status {
    if (Status s = file.writeAllAt(data, n, done); !s) return s;
    done += static_cast<int64_t>(n);
    if (!silent) {
      auto now = Clock::now();
      if (now - lastReport > kReportEvery) {
        report(done, fileSize > 0 ? fileSize : total, name);
        lastReport = now;
      }
    }
    return {};
  };
  auto r = DownloadClient.Stream(req);
  // An empty file has no first byte to ask for: a plain GET fetches it.
  if (empty) return simpleDownloadInternal(url, part, sha1, silent);
  Status transfer = r.status();
  // A body that ends before its announced length is a broken transfer, not a file.
  if (transfer && total >= 0 && done != total) {
    transfer =
        Error(strfmt("GET %s: 数据不完整，收到 %lld / %lld 字节", url.c_str(), (long long)done, (long long)total));
  }
  if (!transfer) {
    // A broken transfer leaves nothing behind to fill the disk.
    (void)part.reset();
    return transfer;
  }
  if (fileSize > done) {
    // The rest by ranges after the bytes in hand; when they fail, the whole file as one stream.
    if (chunkedDownload(url, part, fileSize, sha1, silent, done)) return {};
    return simpleDownloadInternal(url, part, sha1, silent);
  }
  if (!silent) report(done, total, name);
  std::string onDisk;
  if (!sha1.empty()) {
    auto h = part.sha1OnDisk();
    if (!h) return h.error();
    onDisk = *h;
  }
  return finishPart(part, sha1, onDisk, Verified);
}

}  // namespace jev
