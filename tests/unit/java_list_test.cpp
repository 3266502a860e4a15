// The Javas the player may choose from: the launcher's runtimes, JAVA_HOME,
// PATH and the platform's Java roots, each once, told from its home's
// "release" file or by asking it, and remembered by its file time.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/fs.h"
#include "core/java_list.h"
#include "support/scoped_env.h"
#include "support/test_host.h"

namespace jev {
namespace {

namespace fs = std::filesystem;

// A java executable under `home`/bin; with a release file when `release` is given.
std::string fakeJava(const std::string& home, const std::string& script, const std::string& release) {
  EXPECT_TRUE(makeDirs(home + "/bin"));
  const std::string java = home + "/bin/java";
  test::spit(java, script);
  fs::permissions(java, fs::perms::owner_all);
  if (!release.empty()) test::spit(home + "/release", release);
  return java;
}

const char* kFails = "#!/bin/sh\nexit 1\n";

std::string asking(const std::string& version) {
  return "#!/bin/sh\nprintf '    java.vendor = Test Vendor\\n    java.version = " + version +
         "\\n    os.arch = amd64\\n' >&2\n";
}

TEST(JavaList, EveryPlaceOnceWithWhatItSays) {
  test::TempDir dir;
  const std::string runtime = fakeJava(dir / "game/runtime/java-17", kFails,
                                       "JAVA_VERSION=\"17.0.8\"\nIMPLEMENTOR=\"Mojang\"\nOS_ARCH=\"x86_64\"\n");
  const std::string home = fakeJava(dir / "jdk8", kFails, "JAVA_VERSION=\"1.8.0_402\"\nIMPLEMENTOR=\"Temurin\"\n");
  const std::string onPath = fakeJava(dir / "path-java", asking("11.0.22"), "");
  const std::string user = fakeJava(dir / "home/.jdks/jdk-21", kFails,
                                    "JAVA_VERSION=\"21.0.2\"\nIMPLEMENTOR=\"Eclipse Adoptium\"\nOS_ARCH=\"aarch64\"\n");
  fakeJava(dir / "home/.jdks/broken", kFails, "");  // tells nothing: left out
  test::ScopedEnv javaHome("JAVA_HOME", dir / "jdk8");
  // JAVA_HOME's bin again on PATH is listed once; "." never counts.
  test::ScopedEnv path("PATH", std::string(dir / "jdk8/bin") + ":.:" + (dir / "path-java/bin"));
  test::ScopedEnv userHome("HOME", dir / "home");

  std::vector<FoundJava> mine;
  for (const FoundJava& j : listJavas(dir / "game/runtime"))
    if (j.path.rfind(dir / "", 0) == 0) mine.push_back(j);
  EXPECT_EQ(mine, (std::vector<FoundJava>{{runtime, 17, "Mojang", "x86_64", "launcher"},
                                          {home, 8, "Temurin", "", "JAVA_HOME"},
                                          {onPath, 11, "Test Vendor", "amd64", "PATH"},
                                          {user, 21, "Eclipse Adoptium", "aarch64", "system"}}));
}

TEST(JavaList, AJavaIsAskedAgainOnlyWhenItsFileChanged) {
  test::TempDir dir;
  const std::string java = fakeJava(dir / "jdk", asking("11.0.1"), "");
  EXPECT_EQ(describeJava(java).major, 11);
  const auto written = fs::last_write_time(java);
  test::spit(java, asking("12.0.1"));
  fs::last_write_time(java, written);
  EXPECT_EQ(describeJava(java).major, 11) << "remembered";
  fs::last_write_time(java, written + std::chrono::seconds(5));
  EXPECT_EQ(describeJava(java).major, 12);
}

}  // namespace
}  // namespace jev
