/*
 * Tests the Java lookup. parseJavaMajor turns a version text into a major number. javaMajorVersion
 * reads a home's release file before running its java. FindJava searches JAVA_HOME and PATH for
 * one exact major. JavaManager takes a runtime marked complete without searching.
 * runtimeLinkInside keeps a runtime's symlinks from pointing outside it. fakeJavaHome builds the
 * scripted homes these lookups find.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/java.h"
#include "core/java_manager.h"
#include "support/scoped_env.h"
#include "support/test_host.h"

namespace jev {
namespace {

using test::ScopedEnv;
using test::spit;
using test::TempDir;
namespace fs = std::filesystem;

// A Java home whose bin/java only prints a version, optionally with a release file.
std::string fakeJavaHome(const std::string& dir, const std::string& version, bool releaseFile) {
  std::string java = dir + "/bin/java";
  // The script prints a version line to stderr, as a real java -version does, and chmod makes it
  // executable so the lookup can run it.
  spit(java, "#!/bin/sh\necho 'openjdk version \"" + version + "\" 2024-01-01' >&2\n");
  chmod(java.c_str(), 0755);
  if (releaseFile) spit(dir + "/release", "IMPLEMENTOR=\"X\"\nJAVA_VERSION=\"" + version + "\"\n");
  return java;
}

TEST(ParseJavaMajor, VersionTexts) {
  struct Case {
    const char* text;
    int major;
  };
  // A "1." prefix gives the next number ("1.8.0_202" → 8), otherwise the leading number counts,
  // and text with no number gives 0.
  const Case cases[] = {{"1.8.0_202", 8}, {"17.0.8", 17}, {"21", 21}, {"25-ea", 25},
                        {"1.7.0", 7},     {"", 0},        {"abc", 0}, {"11.0.2+9", 11}};
  for (const Case& c : cases) EXPECT_EQ(parseJavaMajor(c.text), c.major) << c.text;
}

TEST(JavaMajorVersion, ReleaseFileFirstThenTheExecutable) {
  TempDir dir;
  // The release file wins over what the executable would say.
  std::string withRelease = fakeJavaHome(dir / "a", "21.0.1", true);
  // The executable is rewritten to claim 8, so the expected 21 can only come from the release
  // file.
  spit(dir / "a/bin/java", "#!/bin/sh\necho 'openjdk version \"8\"' >&2\n");
  EXPECT_EQ(javaMajorVersion(withRelease), 21);
  // Without a release file the major comes from running the script. A missing executable gives 0
  // rather than an error.
  EXPECT_EQ(javaMajorVersion(fakeJavaHome(dir / "b", "1.8.0_392", false)), 8);
  EXPECT_EQ(javaMajorVersion(dir / "missing/bin/java"), 0);
}

TEST(FindJava, OnlyAJavaOfTheRequestedMajorVersion) {
  TempDir dir;
  std::string java21 = fakeJavaHome(dir / "home21", "21.0.3", true);
  std::string java11 = fakeJavaHome(dir / "path11", "11.0.2", false);
  ScopedEnv home("HOME", dir / "nohome");
  ScopedEnv javaHome("JAVA_HOME", dir / "home21");
  // PATH puts ".", an empty directory and the 11's bin in that order. The 11 is found past the
  // entries that hold nothing.
  ScopedEnv path("PATH", ".:" + (dir / "empty") + ":" + (dir / "path11/bin"));
  EXPECT_EQ(FindJava(21), java21);
  EXPECT_EQ(FindJava(11), java11);  // JAVA_HOME's 21 is passed over
  {
    // A JAVA_HOME that points at nothing does not stop the PATH search.
    ScopedEnv missingHome("JAVA_HOME", dir / "nothing-here");
    EXPECT_EQ(FindJava(11), java11);
  }
  // A version no candidate has: never some other Java.
  std::string none = FindJava(99);
  EXPECT_EQ(none, "");
}

TEST(FindJava, CurrentDirectoryOnPathDoesNotCount) {
  TempDir dir;
  std::string java = fakeJavaHome(dir.path(), "77.0.1", false);
  ScopedEnv home("HOME", dir / "nohome");
  ScopedEnv javaHome("JAVA_HOME", "");
  // From dir, the empty entry, "." and the relative "bin" would each reach dir/bin/java. None of
  // them is searched, so the Java is not found.
  ScopedEnv path("PATH", ":.:bin");
  std::string cwd = fs::current_path();
  fs::current_path(dir.path());
  std::string found = FindJava(77);
  // The working directory is restored before asserting, so later tests run where they started.
  fs::current_path(cwd);
  EXPECT_EQ(found, "");
}

TEST(JavaManager, ProvisionedRuntimeIsTakenWithoutLooking) {
  TempDir dir;
  std::string java = fakeJavaHome(dir / "runtime/java-17", "17.0.8", false);
  // The completion marker makes the runtime directory count as finished provisioning. JAVA_HOME
  // points at nothing, so the result can only come from the runtime directory.
  spit(dir / (std::string("runtime/java-17/") + kRuntimeCompleteFile), "java-runtime-gamma 17.0.8\n");
  ScopedEnv javaHome("JAVA_HOME", dir / "nothing");
  JavaManager jm = NewJavaManager(dir / "runtime", NewDownloader());
  Result<JavaRuntimeInfo> info = jm.EnsureJava(17, nullptr);
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info->Path, java);
  EXPECT_EQ(info->Source, "local");
  EXPECT_EQ(info->MajorVersion, 17);
}

TEST(JavaRuntimeForVersion, FallbackComponents) {
  EXPECT_EQ(javaRuntimeForVersion(0), "jre-legacy");
  EXPECT_EQ(javaRuntimeForVersion(8), "jre-legacy");
  EXPECT_EQ(javaRuntimeForVersion(16), "java-runtime-alpha");
  EXPECT_EQ(javaRuntimeForVersion(17), "java-runtime-gamma");
  EXPECT_EQ(javaRuntimeForVersion(21), "java-runtime-delta");
  // A major with no runtime component of its own gives "".
  EXPECT_EQ(javaRuntimeForVersion(11), "");
}

TEST(RuntimeLinkInside, LinksMustStayInTheRuntime) {
  struct Case {
    const char* link;
    const char* target;
    bool inside;
  };
  // A link path is relative to the runtime root, and its target to the link's directory. "bin/x" →
  // "../lib/y" lands at lib/y, which is inside. From legal/a, four ".." steps climb two levels
  // above the root. ".." from bin is the root itself and counts as outside, as do absolute and
  // empty targets.
  const Case cases[] = {
      {"lib/libjli.so", "jli/libjli.so", true},
      {"bin/javaw", "java", true},
      {"bin/x", "../lib/y", true},
      {"bin/x", "../../etc/passwd", false},
      {"x", "/etc/passwd", false},
      {"../x", "y", false},
      {"bin/x", "..", false},
      {"legal/a/LICENSE", "../../../../LICENSE", false},
      {"x", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(runtimeLinkInside(c.link, c.target), c.inside) << c.link << " -> " << c.target;
}

}  // namespace
}  // namespace jev
