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

std::vector<std::string> rangesAsked(const FakeServices& fakes, const std::string& path) {
  std::vector<std::string> out;
  for (const auto& r : fakes.requests()) {
    if (r.path == path && r.method == "GET" && !r.header("Range").empty()) out.push_back(r.header("Range"));
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> expectedRanges(int64_t size, int64_t n) {
  std::vector<std::string> out;
  int64_t chunk = size / n;
  for (int64_t i = 0; i < n; i++) {
    int64_t end = i == n - 1 ? size - 1 : (i + 1) * chunk - 1;
    out.push_back("bytes=" + std::to_string(i * chunk) + "-" + std::to_string(end));
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(BatchRangesTest, LargeFileInABatchGoesByRangesUnderTheSingleFileRules) {
  struct Case {
    int64_t size;
    int ranges;  // 0: one stream
    Fault fault;
  };
  const Case cases[] = {
      {1048575, 0, Fault::None},
      {3 * 1048576 + 5, 4, Fault::None},
      {20971521, 32, Fault::None},
      {3 * 1048576 + 5, 0, Fault::IgnoreRange},  // no ranges offered: one stream
      {3 * 1048576 + 5, 4, Fault::RangeAs200},   // ranges fail: one stream after them
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes, fault " + std::to_string(static_cast<int>(c.fault)));
    FakeServices fakes;
    test::TempDir dir;
    const std::string bigPath = "/com/example/big/1.0/big-1.0.jar";
    std::string big = test::randomBytes(static_cast<size_t>(c.size), static_cast<uint32_t>(c.size));
    fakes.serve(kHost, bigPath, big);
    if (c.fault != Fault::None) fakes.fault(kHost, c.fault, bigPath);
    std::vector<BatchTask> tasks;
    for (int i = 0; i < 6; i++) {
      std::string path = "/com/example/small" + std::to_string(i) + "/1.0/s.jar";
      std::string bytes = test::randomBytes(5000, i);
      fakes.serve(kHost, path, bytes);
      tasks.push_back({"https://" + kHost + path, {}, dir / ("libs" + path), test::sha1Hex(bytes), path});
    }
    tasks.insert(tasks.begin() + 2,
                 BatchTask{"https://" + kHost + bigPath, {}, dir / ("libs" + bigPath), test::sha1Hex(big), "big"});

    test::Pauses pauses;
    Downloader d = NewDownloader();
    d.Pause = pauses.func();
    std::atomic<int> byteReports{0};
    d.OnProgress = [&](int64_t, int64_t, const std::string&) { byteReports++; };

    Status s = d.DownloadBatch(tasks, 4, nullptr);

    ASSERT_TRUE(s.ok()) << s.error().message();
    for (const auto& t : tasks) {
      auto same = fileSHA1Match(t.Dest, t.SHA1);
      EXPECT_TRUE(same && *same) << t.Name;
    }
    std::vector<std::string> asked = rangesAsked(fakes, bigPath);
    if (c.ranges == 0) {
      EXPECT_TRUE(asked.empty()) << asked.size();
    } else {
      EXPECT_EQ(asked, expectedRanges(c.size, c.ranges));
    }
    EXPECT_EQ(byteReports.load(), 0) << "a batch reports files, not bytes";
    EXPECT_FALSE(std::filesystem::exists(dir / ("libs" + bigPath + ".tmp")));
  }
}

}  // namespace
}  // namespace jev
