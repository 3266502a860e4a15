#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/java_manager.h"
#include "core/java_settings.h"
#include "support/scoped_env.h"
#include "support/test_host.h"

namespace jev {
namespace {

using test::ScopedEnv;
using test::spit;
using test::TempDir;

// A Java home whose bin/java only prints its version.
std::string fakeJava(const std::string& home, const std::string& version) {
  std::string java = home + "/bin/java";
  spit(java, "#!/bin/sh\necho 'openjdk version \"" + version + "\" 2024-01-01' >&2\n");
  chmod(java.c_str(), 0755);
  spit(home + "/release", "JAVA_VERSION=\"" + version + "\"\n");
  return java;
}

TEST(RuntimeDirFor, RelativeToTheGameDirectoryOrAbsolute) {
  const struct {
    const char* javaDir;
    const char* want;
  } cases[] = {
      {"runtime", "/games/data/runtime"},
      {"", "/games/data/runtime"},
      {"java/rt", "/games/data/java/rt"},
      {"/opt/jev-java/", "/opt/jev-java"},
  };
  for (const auto& c : cases) EXPECT_EQ(runtimeDirFor("/games/data", c.javaDir), c.want) << c.javaDir;
}

// Major 77 exists nowhere on the machine: only the fakes below can answer it.
TEST(JavaSettingsTest, WhichJavaAnswers) {
  TempDir dir;
  std::string system = fakeJava(dir / "sys", "77.0.1");
  ScopedEnv home("HOME", dir / "nohome");
  ScopedEnv javaHome("JAVA_HOME", "");
  // every download goes to a closed local port and fails at once
  ScopedEnv connect("JEV_CONNECT_TO", "::127.0.0.1:1");
  const struct {
    bool autoDownload, preferSystem, systemJava, ownRuntime;
    const char* wantSource;  // "" for an error
    const char* wantError;
  } cases[] = {
      {true, true, true, false, "system", ""},
      {false, true, true, false, "system", ""},
      // not preferred, the system Java is still better than nothing
      {false, false, true, false, "system", ""},
      {false, false, true, true, "local", ""},
      {true, true, true, true, "local", ""},
      // not preferred and downloads allowed: a download, not the system Java
      {true, false, true, false, "", "获取 Java 运行时索引失败"},
      {false, true, false, false, "", "未找到 Java 77，且已关闭自动下载 Java"},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(i++);
    ScopedEnv path("PATH", c.systemJava ? dir / "sys/bin" : dir / "empty");
    std::string runtimes = dir / ("runtimes" + std::to_string(i));
    if (c.ownRuntime) {
      fakeJava(runtimes + "/java-77", "77.0.2");
      spit(runtimes + "/java-77/" + kRuntimeCompleteFile, "");  // a finished provisioning
    }
    JavaManager jm = NewJavaManager(runtimes, NewDownloader());
    jm.Settings = JavaSettings{c.autoDownload, c.preferSystem, "runtime"};
    Result<JavaRuntimeInfo> got = jm.EnsureJava(77, nullptr);
    if (*c.wantSource) {
      ASSERT_TRUE(got.ok()) << got.error().message();
      EXPECT_EQ(got->Source, c.wantSource);
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().message().rfind(c.wantError, 0), 0u) << got.error().message();
    }
  }
}

}  // namespace
}  // namespace jev
