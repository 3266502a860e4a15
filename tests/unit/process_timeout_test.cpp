// A helper program that never ends is stopped: neither asking a Java for its
// version nor any other short run may hold the launcher for ever; a run the
// player cancels ends, and none outlives the launcher.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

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

// Whether `pid` has ended (a zombie nobody has reaped yet counts) within about 10 s.
bool endsSoon(int pid) {
  auto gone = [pid] {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
  };
  for (int i = 0; i < 100 && !gone(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return gone();
}

int pidIn(const std::string& file) {
  for (int i = 0; i < 100; ++i) {
    std::ifstream in(file);
    int pid = 0;
    if (in >> pid && pid > 0) return pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return 0;
}

TEST(ProcessStop, AStoppedRunEndsAsCancelledWithItsProgram) {
  test::TempDir dir;
  const std::string pidFile = dir / "pid";
  std::atomic<bool> stop{false};
  std::thread stopper([&] {
    if (pidIn(pidFile) > 0) stop = true;
  });
  auto out = platform::runAndCapture("sh", {"-c", "echo $$ > '" + pidFile + "'; exec sleep 600"}, 1024, "",
                                     std::chrono::milliseconds(0), &stop);
  stopper.join();
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error().kind(), ErrorKind::Cancelled);
  EXPECT_EQ(out.error().message(), "已取消");
  EXPECT_TRUE(endsSoon(pidIn(pidFile)));
}

TEST(ProcessStop, ARunDiesWithTheLauncherKilledOutright) {
  test::TempDir dir;
  const std::string pidFile = dir / "pid";
  // A launcher stand-in that runs an installer-like program and is then killed.
  pid_t launcher = fork();
  ASSERT_GE(launcher, 0);
  if (launcher == 0) {
    (void)platform::runAndCapture("sh", {"-c", "echo $$ > '" + pidFile + "'; exec sleep 600"});
    _exit(0);
  }
  int program = pidIn(pidFile);
  ASSERT_GT(program, 0);
  kill(launcher, SIGKILL);
  waitpid(launcher, nullptr, 0);
  EXPECT_TRUE(endsSoon(program)) << "the program outlived its launcher: " << program;
  kill(program, SIGKILL);
}

}  // namespace
}  // namespace jev
