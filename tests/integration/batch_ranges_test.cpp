// Large files inside a batch go by byte ranges, under the single-file rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "core/download.h"
#include "core/fs.h"
#include "fakes/fake_services.h"
#include "support/net_helpers.h"
#include "support/pauses.h"
#include "support/test_host.h"

namespace jev {
namespace {

using test::FakeServices;
using test::Fault;

const std::string kHost = "libraries.minecraft.net";

// Keeps only GET requests for `path` that carry a Range header, so a download made as one plain
// stream yields an empty list; sorting makes the result independent of the order in which
// concurrent range requests arrived.
std::vector<std::string> rangesAsked(const FakeServices& fakes, const std::string& path) {
  std::vector<std::string> out;
  for (const auto& r : fakes.requests()) {
    if (r.path == path && r.method == "GET" && !r.header("Range").empty()) out.push_back(r.header("Range"));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The Range headers that split bytes from..size-1 into n ranges, after
// `first` (a Range header already asked for, or "").
std::vector<std::string> expectedRanges(int64_t from, int64_t size, int64_t n, const std::string& first = "") {
  std::vector<std::string> out;
  if (!first.empty()) out.push_back(first);
  // For expectedRanges(0, 3145733, 4) the chunk is 786433, giving bytes=0-786432, 786433-1572865,
  // 1572866-2359298 and 2359299-3145732.
  int64_t chunk = (size - from) / n;
  for (int64_t i = 0; i < n; i++) {
    // Only the last range ends at size-1, so it absorbs the remainder of the integer division (one
    // byte in the example above).
    int64_t end = i == n - 1 ? size - 1 : from + (i + 1) * chunk - 1;
    out.push_back("bytes=" + std::to_string(from + i * chunk) + "-" + std::to_string(end));
  }
  // Sorted as strings, the same way rangesAsked sorts, so the two lists compare element by
  // element.
  std::sort(out.begin(), out.end());
  return out;
}

// The first 1 MiB is 1048576 bytes, inclusive offsets 0 to 1048575.
const std::string kFirstMiB = "bytes=0-1048575";

TEST(BatchRangesTest, LargeFileInABatchGoesByRangesUnderTheSingleFileRules) {
  struct Case {
    int64_t size;
    bool sizeKnown;  // the task names its size
    Fault fault;
    std::vector<std::string> ranges;  // asked for, sorted
  };
  // With an unknown size, mid leaves 2097157 bytes after the first MiB, which the table expects in
  // 3 ranges. Large is 20 MiB plus one byte, expected in 32 ranges either way.
  const int64_t mid = 3 * 1048576 + 5, large = 20971521;
  const Case cases[] = {
      // Known sizes: one stream below 1 MiB, ranges from the start above.
      {1048575, true, Fault::None, {}},
      {mid, true, Fault::None, expectedRanges(0, mid, 4)},
      {large, true, Fault::None, expectedRanges(0, large, 32)},
      // Unknown sizes: the first MiB as a range tells the size; the rest follows by ranges.
      {1048575, false, Fault::None, {kFirstMiB}},
      {mid, false, Fault::None, expectedRanges(1048576, mid, 3, kFirstMiB)},
      {large, false, Fault::None, expectedRanges(1048576, large, 32, kFirstMiB)},
      // A server that answers the first range with the whole file: one stream.
      {mid, false, Fault::IgnoreRange, {kFirstMiB}},
      {mid, false, Fault::RangeAs200, {kFirstMiB}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes, size known " + std::to_string(c.sizeKnown) + ", fault " +
                 std::to_string(static_cast<int>(c.fault)));
    FakeServices fakes;
    test::TempDir dir;
    const std::string bigPath = "/com/example/big/1.0/big-1.0.jar";
    // The size doubles as the random seed, so each case gets fixed content.
    std::string big = test::randomBytes(static_cast<size_t>(c.size), static_cast<uint32_t>(c.size));
    fakes.serve(kHost, bigPath, big);
    // The fault is set only on the large file's path, so the six small files are served normally.
    if (c.fault != Fault::None) fakes.fault(kHost, c.fault, bigPath);
    std::vector<BatchTask> tasks;
    int64_t total = c.size;
    for (int i = 0; i < 6; i++) {
      std::string path = "/com/example/small" + std::to_string(i) + "/1.0/s.jar";
      std::string bytes = test::randomBytes(5000, i);
      fakes.serve(kHost, path, bytes);
      // Each small task has no alternative URLs and names itself after its path. Every small file
      // adds 5000 bytes to the expected total.
      tasks.push_back({"https://" + kHost + path, {}, dir / ("libs" + path), test::sha1Hex(bytes), path});
      total += 5000;
    }
    // Inserted at index 2 so the large file sits among the small ones. The last field is its size,
    // or -1 when the task does not name one.
    tasks.insert(tasks.begin() + 2, BatchTask{"https://" + kHost + bigPath,
                                              {},
                                              dir / ("libs" + bigPath),
                                              test::sha1Hex(big),
                                              "big",
                                              c.sizeKnown ? c.size : -1});

    test::Pauses pauses;
    Downloader d = NewDownloader();
    d.Pause = pauses.func();
    // Atomic because progress callbacks may come from the downloader's worker threads.
    std::atomic<int> byteReports{0};
    d.OnProgress = [&](int64_t, int64_t, const std::string&) { byteReports++; };

    // Four connections and no batch progress callback.
    Status s = d.DownloadBatch(tasks, 4, nullptr);

    ASSERT_TRUE(s.ok()) << s.error().message();
    for (const auto& t : tasks) {
      auto same = fileSHA1Match(t.Dest, t.SHA1);
      EXPECT_TRUE(same && *same) << t.Name;
    }
    EXPECT_EQ(rangesAsked(fakes, bigPath), c.ranges);
    // Total is the large size plus 6 × 5000. In the fault cases the whole file answers the first
    // range, and it must not be fetched again.
    EXPECT_EQ(fakes.bodyBytesSent(), total) << "every byte is sent once";
    EXPECT_EQ(byteReports.load(), 0) << "a batch reports files, not bytes";
    // No pause was asked for, so no attempt was retried.
    EXPECT_TRUE(pauses.ms.empty());
    // The large file's .tmp sibling must be gone once the batch succeeds.
    EXPECT_FALSE(std::filesystem::exists(dir / ("libs" + bigPath + ".tmp")));
  }
}

// A batch of a few large files among small ones: no byte is sent twice and
// the large files' ranges share the batch's connections.
TEST(BatchRangesTest, EveryByteIsSentOnceOverAtMostTheBatchsConnections) {
  // Run once with every task naming its size and once with every size given as -1.
  for (bool sizesKnown : {true, false}) {
    SCOPED_TRACE(sizesKnown ? "sizes known" : "sizes unknown");
    FakeServices fakes;
    test::TempDir dir;
    // Sizes sit a few bytes off MiB multiples, so range chunks rarely divide evenly. Small files
    // are mixed in between the large ones.
    const int64_t sizes[] = {2 * 1048576 + 3, 5000, 4 * 1048576 + 1, 300000, 5 * 1048576 - 7, 100, 3 * 1048576};
    std::vector<BatchTask> tasks;
    int64_t total = 0;
    for (size_t i = 0; i < std::size(sizes); i++) {
      std::string path = "/org/example/f" + std::to_string(i) + "/1.0/f.jar";
      // Seeds start at 40, so they differ from the seeds used in the first test.
      std::string bytes = test::randomBytes(static_cast<size_t>(sizes[i]), static_cast<uint32_t>(i + 40));
      fakes.serve(kHost, path, bytes);
      tasks.push_back({"https://" + kHost + path,
                       {},
                       dir / ("libs" + path),
                       test::sha1Hex(bytes),
                       path,
                       sizesKnown ? sizes[i] : -1});
      total += sizes[i];
    }
    const int concurrency = 3;
    Downloader d = NewDownloader();

    Status s = d.DownloadBatch(tasks, concurrency, nullptr);

    ASSERT_TRUE(s.ok()) << s.error().message();
    for (const auto& t : tasks) {
      auto same = fileSHA1Match(t.Dest, t.SHA1);
      EXPECT_TRUE(same && *same) << t.Name;
    }
    EXPECT_EQ(fakes.bodyBytesSent(), total);
    // Range requests of all large files must fit within the three connections the batch was given.
    EXPECT_LE(fakes.connections(), concurrency);
  }
}

}  // namespace
}  // namespace jev
