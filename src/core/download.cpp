#include "core/download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "core/dest_lock.h"
#include "core/fs.h"
#include "core/hash.h"
#include "core/http.h"
#include "core/mirror.h"
#include "core/text.h"

namespace jev {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int64_t kMiB = 1048576;
constexpr int64_t k20MiB = 20 * kMiB;
constexpr auto kReportEvery = std::chrono::milliseconds(200);

Error sysError(const char* what, const std::string& path) {
  return Error(strfmt("%s %s: %s", what, path.c_str(), std::strerror(errno)));
}

// An open file descriptor, closed with the object.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset(int fd) {
    close();
    fd_ = fd;
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Creates or truncates the temporary file, readable and writable, 0666 before the mask.
Result<int> createTemp(const std::string& tmp) {
  int fd = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return sysError("open", tmp);
  return fd;
}

Status pwriteAll(int fd, const char* data, size_t n, int64_t off, const std::string& path) {
  while (n > 0) {
    ssize_t w = ::pwrite(fd, data, n, off);
    if (w < 0) {
      if (errno == EINTR) continue;
      return sysError("write", path);
    }
    data += w;
    n -= static_cast<size_t>(w);
    off += w;
  }
  return {};
}

Status renameInto(const std::string& tmp, const std::string& dest) {
  if (::rename(tmp.c_str(), dest.c_str()) != 0) {
    return Error(strfmt("rename %s %s: %s", tmp.c_str(), dest.c_str(), std::strerror(errno)));
  }
  return {};
}

// The file name shown with progress.
std::string progressName(const std::string& dest) { return baseName(dest); }

}  // namespace

Downloader NewDownloader() {
  Downloader d;
  d.Concurrency = 16;
  d.OnProgress = [](int64_t, int64_t, const std::string&) {};
  return d;
}

void Downloader::pause(std::chrono::milliseconds d) const {
  if (Pause)
    Pause(d);
  else
    std::this_thread::sleep_for(d);
}

void Downloader::report(int64_t done, int64_t total, const std::string& name) const {
  if (!OnProgress) return;
  if (total > 0) done = std::clamp<int64_t>(done, 0, total);
  OnProgress(done, total, name);
}

Result<bool> fileSHA1Match(const std::string& path, const std::string& want) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return sysError("open", path);
  thread_local std::vector<char> buf(256 * 1024);
  Sha1 h;
  for (;;) {
    ssize_t n = ::read(fd.get(), buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return sysError("read", path);
    }
    if (n == 0) break;
    h.update(buf.data(), static_cast<size_t>(n));
  }
  return h.hex() == want;
}

Status Downloader::Download(const std::string& url, const std::string& dest, const std::string& sha1) const {
  if (Status s = makeDirs(dirName(dest)); !s) return s;
  DestLock lock(dest);
  if (!sha1.empty()) {
    auto m = fileSHA1Match(dest, sha1);
    if (m && *m) return {};
  }
  std::optional<Error> last;
  for (const auto& candidate : ToMirrors(url)) {
    for (int attempt = 1; attempt <= 3; attempt++) {
      Status s = tryDownload(candidate, dest, sha1);
      if (s) return {};
      last = s.error();
      pause(std::chrono::milliseconds(attempt * 300));
    }
  }
  return Error::wrap(strfmt("下载失败 %s", url.c_str()), *last);
}

Status Downloader::tryDownload(const std::string& url, const std::string& dest, const std::string& sha1) const {
  auto size = headSize(url);
  if (size && *size >= kMiB) {
    if (chunkedDownload(url, dest, *size, sha1)) return {};
  }
  return simpleDownloadInternal(url, dest, sha1, false);
}

Result<int64_t> Downloader::headSize(const std::string& url) const {
  long status = 0;
  int64_t length = -1;
  std::optional<std::string> acceptRanges;
  StreamRequest req;
  req.method = "HEAD";
  req.url = url;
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
  if (status != 200) return Error(strfmt("HEAD status %ld", status));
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

  OrderedHasher(int fd, std::vector<Span>& spans) : fd_(fd), spans_(spans) {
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
        ssize_t n = ::pread(fd_, buf.data(), want, pos);
        if (n <= 0) {
          if (n < 0 && errno == EINTR) continue;
          failed_ = true;
          return;
        }
        hash_.update(buf.data(), static_cast<size_t>(n));
        pos += n;
      }
    }
  }

  int fd_;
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
  std::string url, tmp, name;
  int fd;
  int64_t size;
  std::atomic<int64_t> done{0};
  std::mutex mu;  // guards lastReport and err
  Clock::time_point lastReport;
  std::optional<Error> err;
  OrderedHasher* hasher = nullptr;
};

// One byte range start..end (inclusive) into the shared temporary file.
Status downloadChunk(ChunkShared& sh, OrderedHasher::Span& span) {
  const int64_t start = span.start, end = span.end;
  int64_t off = start;
  StreamRequest req;
  req.url = sh.url;
  req.headers = {{"Range", strfmt("bytes=%lld-%lld", (long long)start, (long long)end)}};
  req.onHeaders = [&](long status, int64_t, const HttpHeaders& headers) -> Status {
    if (status != 206) return Error(strfmt("服务器不支持 Range（返回 %ld）", status));
    // A 206 for some other range would land its bytes in the wrong place.
    std::string want = strfmt("bytes %lld-%lld/", (long long)start, (long long)end);
    for (const auto& [k, v] : headers) {
      if (strcasecmp(k.c_str(), "Content-Range") == 0 && !startsWith(v, want)) {
        return Error(strfmt("Range 不符：请求 %lld-%lld，返回 %s", (long long)start, (long long)end, v.c_str()));
      }
    }
    return {};
  };
  req.onBody = [&](const char* data, size_t n) -> Status {
    if (off + static_cast<int64_t>(n) > end + 1) {
      return Error(strfmt("Range 数据过长：%lld-%lld", (long long)start, (long long)end));
    }
    if (Status s = pwriteAll(sh.fd, data, n, off, sh.tmp); !s) return s;
    off += static_cast<int64_t>(n);
    span.written.store(off - start);
    if (sh.hasher) sh.hasher->poke();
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
    if (due) sh.d->report(done, sh.size, sh.name);
    return {};
  };
  auto r = DownloadClient.Stream(req);
  if (!r) return r.error();
  // A range that ends early would leave zeros behind.
  if (off != end + 1) {
    return Error(strfmt("Range 数据不完整：%lld-%lld 只收到 %lld 字节", (long long)start, (long long)end,
                        (long long)(off - start)));
  }
  return {};
}

}  // namespace

Status Downloader::chunkedDownload(const std::string& url, const std::string& dest, int64_t size,
                                   const std::string& sha1) const {
  std::string tmp = dest + ".tmp";
  auto fdr = createTemp(tmp);
  if (!fdr) return fdr.error();
  Fd fd(*fdr);
  if (::ftruncate(fd.get(), size) != 0) {
    Error e = sysError("truncate", tmp);
    fd.close();
    ::unlink(tmp.c_str());
    return e;
  }

  int64_t n = std::min<int64_t>(Concurrency, size / kMiB + 1);
  if (n < 1) n = 1;
  if (size > k20MiB && n < 32) n = 32;
  int64_t chunkSize = size / n;

  ChunkShared sh;
  sh.d = this;
  sh.url = url;
  sh.tmp = tmp;
  sh.name = progressName(dest);
  sh.fd = fd.get();
  sh.size = size;
  sh.lastReport = Clock::now();

  std::vector<OrderedHasher::Span> spans(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; i++) {
    spans[i].start = i * chunkSize;
    spans[i].end = (i == n - 1) ? size - 1 : (i + 1) * chunkSize - 1;
  }
  std::optional<OrderedHasher> hasher;
  if (!sha1.empty()) {
    hasher.emplace(fd.get(), spans);
    sh.hasher = &*hasher;
  }

  std::vector<std::thread> ranges;
  ranges.reserve(static_cast<size_t>(n));
  for (auto& span : spans) {
    ranges.emplace_back([&sh, &span] {
      Status s = downloadChunk(sh, span);
      if (!s) {
        std::lock_guard lock(sh.mu);
        if (!sh.err) sh.err = s.error();
      }
    });
  }
  for (auto& t : ranges) t.join();

  if (sh.err) {
    if (hasher) hasher->stop();
    fd.close();
    ::unlink(tmp.c_str());
    return *sh.err;
  }
  report(size, size, sh.name);
  std::string got = hasher ? hasher->finish() : "";
  fd.close();
  if (!sha1.empty() && got != sha1) {
    ::unlink(tmp.c_str());
    return Error("SHA1 校验失败");
  }
  return renameInto(tmp, dest);
}

Status Downloader::simpleDownloadInternal(const std::string& url, const std::string& dest, const std::string& sha1,
                                          bool silent) const {
  std::string tmp = dest + ".tmp";
  std::string name = progressName(dest);
  Fd fd;
  int64_t done = 0, total = -1;
  Clock::time_point lastReport;
  std::optional<Sha1> hash;
  if (!sha1.empty()) hash.emplace();

  StreamRequest req;
  req.url = url;
  req.onHeaders = [&](long status, int64_t length, const HttpHeaders&) -> Status {
    if (status != 200) return Error(strfmt("GET %s status %ld", url.c_str(), status));
    auto r = createTemp(tmp);
    if (!r) return r.error();
    fd.reset(*r);
    total = length;
    lastReport = Clock::now();
    return {};
  };
  req.onBody = [&](const char* data, size_t n) -> Status {
    if (Status s = pwriteAll(fd.get(), data, n, done, tmp); !s) return s;
    // Hashing as the bytes pass saves reading the file again afterwards.
    if (hash) hash->update(data, n);
    done += static_cast<int64_t>(n);
    if (!silent) {
      auto now = Clock::now();
      if (now - lastReport > kReportEvery) {
        report(done, total, name);
        lastReport = now;
      }
    }
    return {};
  };
  auto r = DownloadClient.Stream(req);
  if (!r) return r.error();
  // A body that ends before its announced length is a broken transfer, not a file.
  if (total >= 0 && done != total) {
    return Error(strfmt("GET %s: 数据不完整，收到 %lld / %lld 字节", url.c_str(), (long long)done, (long long)total));
  }
  if (!silent) report(done, total, name);
  fd.close();
  if (hash && hash->hex() != sha1) {
    ::unlink(tmp.c_str());
    return Error("SHA1 校验失败");
  }
  return renameInto(tmp, dest);
}

}  // namespace jev
