// A helper program that never ends is stopped: neither asking a Java for its
// version nor any other short run may hold the launcher for ever.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "core/java.h"
#include "platform/process.h"
#include "support/test_host.h"

namespace jev {
namespace {

using Clock = std::chrono::steady_clock;

TEST(ProcessTimeout, AProgramStillRunningAtTheLimitIsKilled) {
  auto before = Clock::now();
  auto out =
      platform::runAndCapture("sh", {"-c", "echo started; exec sleep 600"}, 1024, "", std::chrono::milliseconds(300));
  EXPECT_LT(Clock::now() - before, std::chrono::seconds(60));  // a generous bound
  ASSERT_FALSE(out.ok());
  EXPECT_NE(out.error().message().find("没有结束"), std::string::npos) << out.error().message();

  auto quick = platform::runAndCapture("sh", {"-c", "echo done"}, 1024, "", std::chrono::seconds(30));
  ASSERT_TRUE(quick.ok()) << quick.error().message();
  EXPECT_EQ(quick->output, "done\n");
  EXPECT_EQ(quick->exitCode, 0);
}

TEST(ProcessTimeout, AHangingJavaHasNoVersion) {
  test::TempDir dir;
  std::string java = dir / "jdk/bin/java";
  test::spit(java, "#!/bin/sh\nexec sleep 600\n");
  ASSERT_EQ(chmod(java.c_str(), 0755), 0);
  auto before = Clock::now();
  EXPECT_EQ(javaMajorVersion(java), 0);
  EXPECT_LT(Clock::now() - before, std::chrono::seconds(120));  // a generous bound
}

}  // namespace
}  // namespace jev
