// The launcher's log is turned over at start once it is large, keeping a few
// older logs, so a game that prints without end cannot fill the disk over runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/log_files.h"
#include "support/test_host.h"

namespace jev {
namespace {

TEST(LogFiles, ALargeLogIsTurnedOverAndTheOldestDropped) {
  test::TempDir dir;
  const std::string log = dir / "jev-launcher.log";
  auto has = [&](const std::string& name) { return std::filesystem::exists(dir / name); };

  test::spit(log, "small");
  rotateLogFile(log, 8, 2);
  EXPECT_EQ(test::slurp(log), "small") << "a log within its size stays";

  for (const char* run : {"run one!!", "run two!!", "run three"}) {
    test::spit(log, run);
    rotateLogFile(log, 8, 2);
    EXPECT_FALSE(has("jev-launcher.log")) << run;
  }
  EXPECT_EQ(test::slurp(dir / "jev-launcher.log.1"), "run three");
  EXPECT_EQ(test::slurp(dir / "jev-launcher.log.2"), "run two!!");
  EXPECT_FALSE(has("jev-launcher.log.3"));
}

}  // namespace
}  // namespace jev
