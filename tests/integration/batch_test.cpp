/*
 * Tests Downloader's batch and per-task downloads against FakeServices hosts, checking several
 * behaviours. It tries the upstream, then alternatives, then mirrors, each twice, with recorded
 * backoff waits. It also covers error wrapping, progress reported once per task, files already in
 * place, empty tasks, the concurrency cap, and cancellation. Pauses replaces the downloader's
 * Pause function and collects the requested waits in `ms`. Counts collects the batch progress
 * callback's (done, total, name) triples under a mutex, so checks can run after DownloadBatch
 * returns.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "core/cancel.h"
#include "core/download.h"
#include "core/mirror.h"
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

// The progress callback may run on several worker threads at once, so every field update happens
// under `mu`. `total` stays -1 until the first report.
struct Counts {
  std::mutex mu;
  std::vector<int> done;
  std::vector<std::string> names;
  int total = -1;
  BatchProgressFunc func() {
    return [this](int d, int t, const std::string& name) {
      std::lock_guard lock(mu);
      done.push_back(d);
      names.push_back(name);
      total = t;
    };
  }
  // True when the reported done counts, sorted, are exactly 1..n. For n=3, reports {2,3,1} pass,
  // while {1,1,3} or {1,2} fail.
  bool eachOnce(int n) {
    auto sorted = done;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> want(n);
    for (int i = 0; i < n; i++) want[i] = i + 1;
    return sorted == want;
  }
};

// Routes the downloader's retry waits into `p`, so tests can assert them through p.ms.
Downloader quietDownloader(Pauses& p) {
  Downloader d = NewDownloader();
  d.Pause = p.func();
  return d;
}

// Upstream answers 404 and the alternative 500. Mirror 0 refuses connections and mirror 1 serves
// the file under /maven.
TEST(BatchTest, UpstreamFirstThenAlternativesThenMirrorsWithTwoAttemptsEach) {
  FakeServices fakes;
  test::TempDir dir;
  const std::string path = "/com/x/y/1/y-1.jar";
  const std::string url = "https://libraries.minecraft.net" + path;
  const std::string alt = "https://repo1.maven.org/maven2" + path;
  std::string bytes = "library";
  fakes.fault("libraries.minecraft.net", Fault::NotFound);
  fakes.fault("repo1.maven.org", Fault::ServerError);
  fakes.fault(mirrorHost(0), Fault::Refuse);
  fakes.serve(mirrorHost(1), "/maven" + path, bytes);
  Pauses pauses;
  Downloader d = quietDownloader(pauses);

  // The alternatives repeat `alt`, include the upstream URL itself, and include an empty string.
  // The expected requests show `alt` tried only once as a source and the empty entry and the
  // repeat skipped.
  BatchTask task{url, {alt, url, "", alt}, dir / "libraries/y-1.jar", test::sha1Hex(bytes), "y-1.jar"};
  Status s = d.downloadTaskWithFallback(task);

  ASSERT_TRUE(s.ok()) << s.error().message();
  EXPECT_EQ(test::slurp(dir / "libraries/y-1.jar"), bytes);
  std::vector<std::string> order;
  for (const auto& r : fakes.requests()) order.push_back(r.method + " " + r.host + r.path);
  // Two attempts per failing source. Mirror 0's refused attempts never reach the fake, so they
  // leave no request entry.
  EXPECT_EQ(order, (std::vector<std::string>{"GET libraries.minecraft.net" + path, "GET libraries.minecraft.net" + path,
                                             "GET repo1.maven.org/maven2" + path, "GET repo1.maven.org/maven2" + path,
                                             // mirror 1 refuses: nothing arrives
                                             "GET " + mirrorHost(1) + "/maven" + path}));
  // Each of the three failing sources gets a 200 ms wait after its first failed attempt and 400 ms
  // after its second. No wait follows the success on mirror 1.
  EXPECT_EQ(pauses.ms, (std::vector<long>{200, 400, 200, 400, 200, 400}));
}

// Every address answers 404: the player is told the source's own answer, not a mirror's.
TEST(BatchTest, TaskErrorIsTheUpstreamsAndTheBatchWrapsTheFirst) {
  FakeServices fakes;
  test::TempDir dir;
  // The upstream and all three mirrors answer 404, so every fallback fails.
  for (const auto& h : {std::string("libraries.minecraft.net"), mirrorHost(0), mirrorHost(1), mirrorHost(2)}) {
    fakes.fault(h, Fault::NotFound);
  }
  Pauses pauses;
  Downloader d = quietDownloader(pauses);
  const std::string url = "https://libraries.minecraft.net/a/b.jar";
  Status one = d.downloadTaskWithFallback({url, {}, dir / "b.jar", "", "b.jar"});
  ASSERT_FALSE(one.ok());
  // The message names the upstream URL even though the mirrors failed last.
  EXPECT_EQ(one.error().message(), "HTTP 404: " + url);

  Status batch = d.DownloadBatch({{url, {}, dir / "b.jar", "", "b.jar"}}, 4, nullptr);
  ASSERT_FALSE(batch.ok());
  // The batch error prefixes the first task error and keeps it as its cause.
  EXPECT_EQ(batch.error().message(), "部分文件下载失败: HTTP 404: " + url);
  ASSERT_NE(batch.error().cause(), nullptr);
}

TEST(BatchTest, EveryCountArrivesOnceAndFailuresDoNotStopTheRest) {
  FakeServices fakes;
  test::TempDir dir;
  std::vector<BatchTask> tasks;
  // Tasks with i % 5 == 0 (0, 5, …, 55, twelve in all) are not served, and the mirrors answer 404,
  // so those tasks fail.
  for (int i = 0; i < 60; i++) {
    std::string bytes = test::randomBytes(1000 + i * 37, i);
    std::string hash = test::sha1Hex(bytes);
    // Object-store layout: the first two hex digits of the hash, then the full hash.
    std::string path = "/" + hash.substr(0, 2) + "/" + hash;
    if (i % 5 != 0) fakes.serve("resources.download.minecraft.net", path, bytes);
    tasks.push_back({"https://resources.download.minecraft.net" + path,
                     {},
                     dir / ("objects" + path),
                     hash,
                     "obj" + std::to_string(i)});
  }
  for (int i = 0; i < 3; i++) fakes.fault(mirrorHost(i), Fault::NotFound);
  Pauses pauses;
  Downloader d = quietDownloader(pauses);
  Counts counts;

  Status s = d.DownloadBatch(tasks, 8, counts.func());

  ASSERT_FALSE(s.ok());
  // rfind(prefix, 0) == 0 is a starts-with check. Which failing task's URL comes first is not
  // fixed.
  EXPECT_EQ(s.error().message().rfind("部分文件下载失败: HTTP 404: ", 0), 0u) << s.error().message();
  // Failed tasks are counted too: each count from 1 to 60 appears exactly once.
  EXPECT_TRUE(counts.eachOnce(60));
  EXPECT_EQ(counts.total, 60);
  std::sort(counts.names.begin(), counts.names.end());
  std::vector<std::string> names;
  for (const auto& t : tasks) names.push_back(t.Name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(counts.names, names);
  for (int i = 0; i < 60; i++) {
    // Only served tasks leave a file, and a failed task creates nothing at its destination.
    EXPECT_EQ(std::filesystem::exists(tasks[i].Dest), i % 5 != 0) << i;
  }
}

TEST(BatchTest, FilesInPlaceAreCountedWithoutARequest) {
  FakeServices fakes;
  test::TempDir dir;
  std::vector<BatchTask> tasks;
  for (int i = 0; i < 20; i++) {
    std::string bytes = "object " + std::to_string(i);
    // The file already exists with the expected hash, so the task must be counted without any
    // request.
    test::spit(dir / ("o" + std::to_string(i)), bytes);
    tasks.push_back({"https://resources.download.minecraft.net/x/" + std::to_string(i),
                     {},
                     dir / ("o" + std::to_string(i)),
                     test::sha1Hex(bytes),
                     std::to_string(i)});
  }
  Pauses pauses;
  Downloader d = quietDownloader(pauses);
  Counts counts;
  ASSERT_TRUE(d.DownloadBatch(tasks, 32, counts.func()).ok());
  EXPECT_TRUE(counts.eachOnce(20));
  EXPECT_TRUE(fakes.requests().empty());
}

TEST(BatchTest, EmptyBatchAndTasksWithoutCandidates) {
  FakeServices fakes;
  test::TempDir dir;
  Pauses pauses;
  Downloader d = quietDownloader(pauses);
  Counts counts;
  ASSERT_TRUE(d.DownloadBatch({}, 8, counts.func()).ok());
  EXPECT_TRUE(counts.done.empty());

  // A task whose URL and alternatives are all empty still succeeds and is counted once, without a
  // request or a file.
  ASSERT_TRUE(d.DownloadBatch({{"", {"", ""}, dir / "nothing", "", "n"}}, 8, counts.func()).ok());
  EXPECT_EQ(counts.done, std::vector<int>{1});
  EXPECT_FALSE(std::filesystem::exists(dir / "nothing"));
  EXPECT_TRUE(fakes.requests().empty());
}

TEST(BatchTest, RunningTasksNeverExceedTheSlots) {
  struct Case {
    int tasks, concurrency, slots;
  };
  // Each case lists tasks, requested concurrency and the expected peak in flight. Three tasks cap
  // the peak at 3 despite 32 slots. Zero or negative concurrency is expected to run at most 16 at
  // once.
  const Case cases[] = {{3, 32, 3}, {24, 4, 4}, {40, 0, 16}, {40, -3, 16}};
  for (const auto& c : cases) {
    FakeServices fakes;
    test::TempDir dir;
    std::atomic<int> inFlight{0}, most{0};
    // The handler counts requests in flight and records the highest count seen in `most`.
    fakes.route("piston-data.mojang.com", "/f/.*", [&](const FakeRequest& r) {
      int now = ++inFlight;
      int seen = most.load();
      // Raises `most` only when `now` is larger. On failure, compare_exchange_weak reloads `seen`
      // and the loop re-checks.
      while (now > seen && !most.compare_exchange_weak(seen, now)) {
      }
      // Holding each answer for 300 ms keeps requests overlapping, so the peak reflects the
      // downloader's real limit.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      --inFlight;
      // The body is the request path, so file "2" must contain "/f/2".
      return FakeResponse{200, r.path, "text/plain", {}};
    });
    std::vector<BatchTask> tasks;
    for (int i = 0; i < c.tasks; i++) {
      tasks.push_back({"https://piston-data.mojang.com/f/" + std::to_string(i), {}, dir / std::to_string(i), "", ""});
    }
    Pauses pauses;
    Downloader d = quietDownloader(pauses);
    ASSERT_TRUE(d.DownloadBatch(tasks, c.concurrency, nullptr).ok());
    EXPECT_LE(most.load(), c.slots) << c.tasks << "/" << c.concurrency;
    // A peak of at least 2 shows the tasks really ran concurrently.
    EXPECT_GE(most.load(), 2) << c.tasks << "/" << c.concurrency;
    EXPECT_EQ(test::slurp(dir / "2"), "/f/2");
  }
}

// The player cancels an install while every server holds its answer back:
// the batch ends then, every file reported once, nothing half-written left.
TEST(BatchTest, ACancelledBatchEndsAtOnceWhateverTheServersDo) {
  FakeServices fakes;
  test::TempDir dir;
  // Every host that could serve a file holds its answer back.
  for (const std::string& host :
       {std::string("resources.download.minecraft.net"), mirrorHost(0), mirrorHost(1), mirrorHost(2)})
    fakes.fault(host, Fault::Stall);
  std::vector<BatchTask> tasks;
  for (int i = 0; i < 40; i++) {
    std::string name = "f" + std::to_string(i);
    tasks.push_back({"https://resources.download.minecraft.net/ab/" + name,
                     {},
                     dir / ("objects/" + name),
                     test::sha1Hex(name),
                     name});
  }
  CancelFlag cancel = newCancelFlag();
  // The downloader is built inside a CancelScope for `cancel`. The test expects it to keep
  // watching that flag after the scope closes.
  Downloader d = [&] {
    CancelScope scope(cancel);
    return NewDownloader();
  }();
  Counts counts;
  // Cancels from another thread after 500 ms, while all requests are still stalled.
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    cancel->store(true);
  });
  Status s = d.DownloadBatch(tasks, 8, counts.func());
  canceller.join();
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().kind(), ErrorKind::Cancelled) << s.error().message();
  // Even after cancelling, each of the 40 tasks is reported exactly once.
  EXPECT_TRUE(counts.eachOnce(40));
  std::vector<std::string> left;
  // The objects directory may never have been created. If it exists, it must be empty, with no
  // partial files left.
  if (std::filesystem::exists(dir / "objects"))
    for (const auto& e : std::filesystem::directory_iterator(dir / "objects")) left.push_back(e.path().string());
  EXPECT_EQ(left, std::vector<std::string>{});
}

}  // namespace
}  // namespace jev
