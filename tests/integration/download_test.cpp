#include "core/download.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "fakes/fake_services.h"
#include "support/net_helpers.h"
#include "support/pauses.h"
#include "support/test_host.h"

namespace jev {
namespace {

using test::FakeRequest;
using test::FakeResponse;
using test::FakeServices;
using test::Fault;
using test::mirrorHost;
using test::Pauses;

const std::string kUpstream = "piston-data.mojang.com";
const std::string kPath = "/v1/objects/0123/client.jar";
const std::string kURL = "https://" + kUpstream + kPath;

std::vector<std::string> allHosts() { return {mirrorHost(0), mirrorHost(1), mirrorHost(2), kUpstream}; }

// The client JAR on the upstream and every mirror.
void serveEverywhere(FakeServices& fakes, const std::string& bytes) {
  for (const auto& h : allHosts()) fakes.serve(h, kPath, bytes);
}

struct Progress {
  std::mutex mu;
  std::vector<std::tuple<int64_t, int64_t, std::string>> calls;
  ProgressFunc func() {
    return [this](int64_t done, int64_t total, const std::string& name) {
      std::lock_guard lock(mu);
      calls.emplace_back(done, total, name);
    };
  }
};

std::vector<std::string> rangesAskedAt(const FakeServices& fakes, const std::string& host) {
  std::vector<std::string> out;
  for (const auto& r : fakes.requests()) {
    if (r.host == host && r.method == "GET" && !r.header("Range").empty()) out.push_back(r.header("Range"));
  }
  std::sort(out.begin(), out.end());
  return out;
}

int plainGets(const FakeServices& fakes, const std::string& host) {
  int n = 0;
  for (const auto& r : fakes.requests()) n += r.host == host && r.method == "GET" && r.header("Range").empty();
  return n;
}

TEST(DownloadTest, FileSizeChoosesSingleStreamOrTheRangeCount) {
  struct Case {
    int64_t size;
    int ranges;  // 0: single stream
  };
  const Case cases[] = {{1048575, 0}, {1048576, 2}, {20971520, 16}, {20971521, 32}};
  for (const auto& c : cases) {
    FakeServices fakes;
    test::TempDir dir;
    std::string bytes = test::randomBytes(static_cast<size_t>(c.size), static_cast<uint32_t>(c.size));
    serveEverywhere(fakes, bytes);
    Progress progress;
    Downloader d = NewDownloader();
    d.OnProgress = progress.func();
    std::string dest = dir / "versions/x/x.jar";

    Status s = d.Download(kURL, dest, test::sha1Hex(bytes));

    ASSERT_TRUE(s.ok()) << c.size << ": " << s.error().message();
    EXPECT_TRUE(test::slurp(dest) == bytes) << c.size;
    EXPECT_FALSE(std::filesystem::exists(dest + ".tmp"));
    auto ranges = rangesAskedAt(fakes, mirrorHost(0));
    EXPECT_EQ(static_cast<int>(ranges.size()), c.ranges) << c.size;
    EXPECT_EQ(plainGets(fakes, mirrorHost(0)), c.ranges == 0 ? 1 : 0) << c.size;
    if (c.size == 1048576) {
      EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=0-524287", "bytes=524288-1048575"}));
    }
    EXPECT_EQ(fakes.requests().size(), static_cast<size_t>(1 + std::max(c.ranges, 1)));  // only mirror 1 asked
    ASSERT_FALSE(progress.calls.empty());
    EXPECT_EQ(progress.calls.back(), std::make_tuple(c.size, c.size, std::string("x.jar")));
  }
}

TEST(DownloadTest, ProbeWithoutRangesOrLengthGivesOneQuietSingleStream) {
  struct Case {
    const char* name;
    Fault fault;
    int64_t wantTotal;
  };
  const Case cases[] = {{"HEAD 405", Fault::HeadNotAllowed, 2 << 20},
                        {"no Accept-Ranges: bytes", Fault::IgnoreRange, 2 << 20},
                        {"no length", Fault::NoLength, -1}};
  for (const auto& c : cases) {
    FakeServices fakes;
    test::TempDir dir;
    std::string bytes = test::randomBytes(2 << 20, 7);
    serveEverywhere(fakes, bytes);
    fakes.fault(mirrorHost(0), c.fault);
    Progress progress;
    Pauses pauses;
    Downloader d = NewDownloader();
    d.OnProgress = progress.func();
    d.Pause = pauses.func();

    Status s = d.Download(kURL, dir / "a.jar", "");

    ASSERT_TRUE(s.ok()) << c.name << ": " << s.error().message();
    EXPECT_TRUE(test::slurp(dir / "a.jar") == bytes) << c.name;
    EXPECT_TRUE(rangesAskedAt(fakes, mirrorHost(0)).empty()) << c.name;
    EXPECT_EQ(plainGets(fakes, mirrorHost(0)), 1) << c.name;
    EXPECT_TRUE(pauses.ms.empty()) << c.name;
    ASSERT_FALSE(progress.calls.empty());
    EXPECT_EQ(progress.calls.back(), std::make_tuple(int64_t(2 << 20), c.wantTotal, std::string("a.jar")));
  }
}

TEST(DownloadTest, RangeAnsweredWith200FallsBackToOneStreamInTheSameAttempt) {
  FakeServices fakes;
  test::TempDir dir;
  std::string bytes = test::randomBytes(3 << 20, 3);
  serveEverywhere(fakes, bytes);
  fakes.fault(mirrorHost(0), Fault::RangeAs200);
  Pauses pauses;
  Downloader d = NewDownloader();
  d.Pause = pauses.func();

  ASSERT_TRUE(d.Download(kURL, dir / "a.jar", test::sha1Hex(bytes)).ok());

  EXPECT_TRUE(test::slurp(dir / "a.jar") == bytes);
  EXPECT_EQ(fakes.count(mirrorHost(0), kPath, "HEAD"), 1);
  EXPECT_EQ(rangesAskedAt(fakes, mirrorHost(0)).size(), 4u);
  EXPECT_EQ(plainGets(fakes, mirrorHost(0)), 1);
  EXPECT_TRUE(pauses.ms.empty());
  EXPECT_EQ(fakes.requests().size(), 6u);
}

// A server whose ranged answers are shorter than asked while the connection
// ends cleanly: without a SHA-1 only the byte count can tell.
TEST(DownloadTest, ShortRangeIsAFailureAndTheStreamTakesOver) {
  FakeServices fakes;
  test::TempDir dir;
  std::string bytes = test::randomBytes(2 << 20, 5);
  for (const auto& h : allHosts()) {
    fakes.route(h, kPath, [bytes](const FakeRequest& r) {
      FakeResponse resp{200, bytes, "application/octet-stream", {{"Accept-Ranges", "bytes"}}};
      long long a = 0, b = 0;
      if (std::sscanf(r.header("Range").c_str(), "bytes=%lld-%lld", &a, &b) == 2) {
        resp.status = 206;
        resp.body = bytes.substr(static_cast<size_t>(a), static_cast<size_t>((b - a + 1) / 2));
        resp.headers.push_back({"Content-Range", "bytes " + std::to_string(a) + "-" + std::to_string(b) + "/" +
                                                     std::to_string(bytes.size())});
      }
      return resp;
    });
  }
  Downloader d = NewDownloader();
  ASSERT_TRUE(d.Download(kURL, dir / "a.jar", "").ok());
  EXPECT_TRUE(test::slurp(dir / "a.jar") == bytes);
  EXPECT_EQ(rangesAskedAt(fakes, mirrorHost(0)).size(), 3u);
  EXPECT_EQ(plainGets(fakes, mirrorHost(0)), 1);
}

TEST(DownloadTest, RangedBytesFailingTheSHA1FallBackToOneStreamInTheSameAttempt) {
  FakeServices fakes;
  test::TempDir dir;
  std::string bytes = test::randomBytes(5 << 20, 17);
  fakes.route(mirrorHost(0), kPath, [bytes](const FakeRequest& r) {
    FakeResponse resp{200, bytes, "application/octet-stream", {{"Accept-Ranges", "bytes"}}};
    long long a = 0, b = 0;
    if (std::sscanf(r.header("Range").c_str(), "bytes=%lld-%lld", &a, &b) == 2) {
      resp.status = 206;
      resp.body = bytes.substr(static_cast<size_t>(a), static_cast<size_t>(b - a + 1));
      if (a > 0) resp.body[0] ^= 1;  // one flipped byte in all but the first range
      resp.headers.push_back({"Content-Range", "bytes " + std::to_string(a) + "-" + std::to_string(b) + "/" +
                                                   std::to_string(bytes.size())});
    }
    return resp;
  });
  Pauses pauses;
  Downloader d = NewDownloader();
  d.Pause = pauses.func();
  ASSERT_TRUE(d.Download(kURL, dir / "a.jar", test::sha1Hex(bytes)).ok());
  EXPECT_TRUE(test::slurp(dir / "a.jar") == bytes);
  EXPECT_EQ(rangesAskedAt(fakes, mirrorHost(0)).size(), 6u);
  EXPECT_EQ(plainGets(fakes, mirrorHost(0)), 1);
  EXPECT_TRUE(pauses.ms.empty());
}

TEST(DownloadTest, StreamEndingBeforeItsLengthIsNeverASuccess) {
  for (int64_t size : {int64_t(100000), int64_t(2 << 20)}) {
    FakeServices fakes;
    test::TempDir dir;
    serveEverywhere(fakes, test::randomBytes(static_cast<size_t>(size), 9));
    for (const auto& h : allHosts()) fakes.fault(h, Fault::CutShort);
    Pauses pauses;
    Downloader d = NewDownloader();
    d.Pause = pauses.func();
    Status s = d.Download(kURL, dir / "a.jar", "");
    EXPECT_FALSE(s.ok()) << size;
    EXPECT_FALSE(std::filesystem::exists(dir / "a.jar")) << size;
  }
}

TEST(DownloadTest, WrongBytesNeverReachTheDestination) {
  for (int64_t size : {int64_t(100000), int64_t(2 << 20)}) {
    FakeServices fakes;
    test::TempDir dir;
    std::string bytes = test::randomBytes(static_cast<size_t>(size), 11);
    serveEverywhere(fakes, bytes);
    for (const auto& h : allHosts()) fakes.fault(h, Fault::WrongBytes);
    test::spit(dir / "a.jar", "old");
    Pauses pauses;
    Downloader d = NewDownloader();
    d.Pause = pauses.func();

    Status s = d.Download(kURL, dir / "a.jar", test::sha1Hex(bytes));

    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().message(), "下载失败 " + kURL + ": SHA1 校验失败");
    EXPECT_EQ(test::slurp(dir / "a.jar"), "old");
    EXPECT_FALSE(std::filesystem::exists(dir / "a.jar.tmp"));
  }
}

TEST(DownloadTest, FourFailingCandidatesTakeTwelveAttemptsWithGrowingPauses) {
  FakeServices fakes;
  test::TempDir dir;
  for (const auto& h : allHosts()) fakes.fault(h, Fault::NotFound);
  Pauses pauses;
  Downloader d = NewDownloader();
  d.Pause = pauses.func();

  Status s = d.Download(kURL, dir / "a.jar", "");

  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "下载失败 " + kURL + ": HTTP 404: " + kURL);
  ASSERT_NE(s.error().cause(), nullptr);
  EXPECT_EQ(s.error().cause()->message(), "HTTP 404: " + kURL);
  EXPECT_EQ(pauses.ms, (std::vector<long>{300, 600, 900, 300, 600, 900, 300, 600, 900, 300, 600, 900}));
  std::vector<std::string> order;
  for (const auto& r : fakes.requests()) {
    if (r.method == "GET") order.push_back(r.host);
  }
  std::vector<std::string> want;
  for (const auto& h : allHosts()) want.insert(want.end(), 3, h);
  EXPECT_EQ(order, want);
}

TEST(DownloadTest, RealPausesAreTakenWithoutASeam) {
  FakeServices fakes;
  test::TempDir dir;
  // The first attempt's probe and GET fail, the second attempt succeeds.
  fakes.fault("cdn.modrinth.com", Fault::NotFound, "/", 2);
  fakes.serve("cdn.modrinth.com", "/data/a.jar", "jar");
  Downloader d = NewDownloader();
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(d.Download("https://cdn.modrinth.com/data/a.jar", dir / "a.jar", "").ok());
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(test::slurp(dir / "a.jar"), "jar");
}

TEST(DownloadTest, PresentFileWithTheRightSHA1IsLeftAlone) {
  FakeServices fakes;
  test::TempDir dir;
  std::string bytes = "the jar";
  serveEverywhere(fakes, bytes);
  std::string dest = dir / "a.jar";
  test::spit(dest, bytes);
  utimbuf old{1000000, 1000000};
  utime(dest.c_str(), &old);
  Progress progress;
  Downloader d = NewDownloader();
  d.OnProgress = progress.func();

  ASSERT_TRUE(d.Download(kURL, dest, test::sha1Hex(bytes)).ok());

  struct stat st {};
  stat(dest.c_str(), &st);
  EXPECT_EQ(st.st_mtime, 1000000);
  EXPECT_TRUE(fakes.requests().empty());
  EXPECT_TRUE(progress.calls.empty());
}

TEST(DownloadTest, PresentFileIsReplacedWhenItsSHA1DiffersOrNoneIsGiven) {
  std::string bytes = "new jar";
  for (std::string sha1 : {test::sha1Hex(bytes), std::string()}) {
    for (std::string present : {std::string("old jar"), bytes}) {
      if (!sha1.empty() && present == bytes) continue;  // that one is left alone
      FakeServices fakes;
      test::TempDir dir;
      serveEverywhere(fakes, bytes);
      test::spit(dir / "a.jar", present);
      Downloader d = NewDownloader();
      ASSERT_TRUE(d.Download(kURL, dir / "a.jar", sha1).ok());
      EXPECT_EQ(test::slurp(dir / "a.jar"), bytes);
      EXPECT_EQ(plainGets(fakes, mirrorHost(0)), 1) << "sha1 '" << sha1 << "' present '" << present << "'";
    }
  }
}

TEST(DownloadTest, TransfersToOneDestinationRunOneAtATime) {
  FakeServices fakes;
  test::TempDir dir;
  std::string bytes = test::randomBytes(3 << 20, 13);
  serveEverywhere(fakes, bytes);
  Downloader d = NewDownloader();
  std::vector<std::thread> ts;
  std::atomic<int> ok{0};
  for (int i = 0; i < 4; i++) {
    ts.emplace_back([&] { ok += d.Download(kURL, dir / "a.jar", test::sha1Hex(bytes)).ok(); });
  }
  for (auto& t : ts) t.join();
  EXPECT_EQ(ok.load(), 4);
  EXPECT_TRUE(test::slurp(dir / "a.jar") == bytes);
  // The first transfer fetched it; the others found it in place.
  EXPECT_EQ(fakes.count(mirrorHost(0), kPath, "HEAD"), 1);
}

TEST(DownloadTest, UncreatableParentDirectoryFailsWithoutARequest) {
  FakeServices fakes;
  test::TempDir dir;
  test::spit(dir / "file", "x");
  Downloader d = NewDownloader();
  Status s = d.Download(kURL, dir / "file/sub/a.jar", "");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message().rfind("mkdir ", 0), 0u) << s.error().message();
  EXPECT_TRUE(fakes.requests().empty());
}

TEST(FileSHA1MatchTest, ComparesLowerCaseHexExactly) {
  test::TempDir dir;
  test::spit(dir / "f", "abc");
  const std::string sha = "a9993e364706816aba3e25717850c26c9cd0d89d";
  struct Case {
    std::string want;
    bool match;
  };
  const Case cases[] = {
      {sha, true}, {"A9993E364706816ABA3E25717850C26C9CD0D89D", false}, {sha + "0", false}, {"", false}};
  for (const auto& c : cases) {
    auto r = fileSHA1Match(dir / "f", c.want);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, c.match) << c.want;
  }
  EXPECT_FALSE(fileSHA1Match(dir / "missing", sha).ok());
}

}  // namespace
}  // namespace jev
