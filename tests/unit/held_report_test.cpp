// A held stage report under threads: nothing lost, nothing doubled, each
// thread's reports in its own order, whether they came before or after the
// release; a held run of progress keeps only its latest.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/held_report.h"
#include "support/recorded_report.h"

namespace jev {
namespace {

TEST(HeldReport, ThreadsReportingAcrossTheReleaseLoseNothing) {
  test::RecordedReport out;
  HeldReport held(out);
  constexpr int kThreads = 4, kLines = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([&held, t] {
      for (int i = 0; i < kLines; i++) held.log(std::to_string(t) + " " + std::to_string(i));
    });
  }
  held.release();
  for (std::thread& th : threads) th.join();

  std::vector<std::string> logs = out.logs();
  ASSERT_EQ(logs.size(), static_cast<size_t>(kThreads * kLines));
  std::vector<int> next(kThreads, 0);
  for (const std::string& l : logs) {
    int t = std::stoi(l.substr(0, l.find(' ')));
    EXPECT_EQ(std::stoi(l.substr(l.find(' ') + 1)), next[t]++) << l;
  }
}

TEST(HeldReport, HeldProgressKeepsItsLatestAndDiscardDropsTheRest) {
  test::RecordedReport out;
  HeldReport held(out);
  held.status("下载资源文件");
  held.progress(10, "资源");
  held.progress(20, "资源");
  held.log("资源文件下载完成");
  held.progress(30, "资源");
  EXPECT_TRUE(out.events().empty());
  held.release();
  held.progress(40, "资源");
  EXPECT_EQ(out.events(),
            (std::vector<std::string>{"status: 下载资源文件", "progress: 20 资源", "log: 资源文件下载完成",
                                      "progress: 30 资源", "progress: 40 资源"}));

  test::RecordedReport none;
  HeldReport dropped(none);
  dropped.log("a");
  dropped.discard();
  dropped.log("b");
  dropped.release();
  EXPECT_TRUE(none.events().empty());
}

}  // namespace
}  // namespace jev
