/*
 * Tests choosing, extracting and placing native libraries for a Linux x64 launch. nativesJarPaths
 * picks each natives JAR path once from a version's libraries, and extractNatives unpacks only
 * shared libraries from those JARs into a flat folder. runNativesDir gives each launch its own
 * subfolder and clears those left by processes that have ended. removeRunNatives deletes the
 * folder after the run.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>

#include "core/fs.h"
#include "core/natives.h"
#include "core/version.h"
#include "platform/process.h"
#include "support/test_host.h"

namespace jev {
namespace {

using test::slurp;
using test::spit;
using test::TempDir;
namespace fs = std::filesystem;

// Writes a real zip through libzip so extraction reads proper archives. The ASSERTs return early
// from this void helper, so a caller continues even if writing failed.
void writeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  fs::create_directories(fs::path(path).parent_path());
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(za, nullptr);
  for (const auto& [name, content] : entries) {
    // A freep of 0 means libzip neither copies nor frees the buffer. The strings in entries must
    // live until zip_close writes them, which they do here.
    zip_source_t* src = zip_source_buffer(za, content.data(), content.size(), 0);
    ASSERT_GE(zip_file_add(za, name.c_str(), src, ZIP_FL_OVERWRITE), 0);
  }
  ASSERT_EQ(zip_close(za), 0);
}

// Builds a library with only a main artifact at the given path, which is enough for the natives
// selection.
Library withArtifact(const std::string& path) {
  Library l;
  l.Downloads.Artifact = Artifact{path, "https://libraries.minecraft.net/" + path, "", 0};
  return l;
}

TEST(NativesJarPaths, LinuxBuildsOnlyEachOnce) {
  VersionDetail d;
  // Only the plain natives-linux JAR fits. ARM, x86 and Windows builds and the non-native JAR are
  // left out, and the duplicate last entry adds nothing.
  d.Libraries = {
      withArtifact("org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar"),
      withArtifact("org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux-arm64.jar"),
      withArtifact("org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux-aarch64.jar"),
      withArtifact("org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux-arm32.jar"),
      withArtifact("org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux-x86.jar"),
      withArtifact("org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-windows.jar"),
      withArtifact("org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1.jar"),
      withArtifact("org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar"),
  };
  Library legacy;
  // Old-style classifiers also count when their path names x64 Linux natives, even under a custom
  // key. A path that climbs out with "../" is dropped.
  legacy.Downloads.Classifiers = {
      {"natives-linux", Artifact{"a/b/1/b-1-natives-linux.jar", "u", "", 0}},
      {"natives-windows", Artifact{"a/b/1/b-1-natives-windows.jar", "u", "", 0}},
      {"natives-linux-arm64", Artifact{"a/b/1/b-1-natives-linux-arm64.jar", "u", "", 0}},
      {"linux-custom", Artifact{"a/c/1/c-1-natives-linux-x64.jar", "u", "", 0}},
      {"escape", Artifact{"../natives-linux.jar", "u", "", 0}},
  };
  d.Libraries.push_back(legacy);
  // Main artifacts come first. The legacy classifier paths follow, with the linux-custom one
  // before the natives-linux one.
  EXPECT_EQ(nativesJarPaths(d),
            (std::vector<std::string>{"org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar",
                                      "a/c/1/c-1-natives-linux-x64.jar", "a/b/1/b-1-natives-linux.jar"}));
}

// The real documents: every x64 natives-linux JAR of the version, nothing else.
TEST(NativesJarPaths, RealVersions) {
  // 1.12.2: the macOS-only LWJGL 2.9.2 would overwrite 2.9.4's libraries.
  const std::pair<const char*, size_t> cases[] = {
      {"1.12.2", 3}, {"1.16.5", 8}, {"1.20.1", 7}, {"1.21.1", 8}, {"26.2", 12}};
  for (const auto& [id, count] : cases) {
    Result<VersionDetail> d =
        decodeVersionDetail(slurp(test::testData(std::string("mojang/versions/") + id + ".json")));
    ASSERT_TRUE(d.ok()) << id;
    std::vector<std::string> jars = nativesJarPaths(*d);
    EXPECT_EQ(jars.size(), count) << id;
    for (const std::string& jar : jars) {
      // Every chosen JAR names Linux natives, and none is an ARM build.
      EXPECT_NE(jar.find("natives-linux"), std::string::npos) << id << " " << jar;
      EXPECT_EQ(jar.find("arm"), std::string::npos) << id << " " << jar;
    }
  }
}

TEST(ExtractNatives, RefillsWithSharedLibrariesOnly) {
  TempDir dir;
  std::string libs = dir / "libraries", dest = dir / "natives";
  // Only the .so files should land in dest, flattened out of their folders. The manifest, the
  // .sha1 file, the DLL and the dylib are skipped. The upper-case extension still counts.
  writeZip(libs + "/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar",
           {{"META-INF/MANIFEST.MF", "m"},
            {"linux/x64/org/lwjgl/liblwjgl.so", "elf-lwjgl"},
            {"linux/x64/org/lwjgl/liblwjgl.so.sha1", "hash"},
            {"linux/x64/org/lwjgl/LIBUPPER.SO", "elf-upper"},
            {"windows/x64/lwjgl.dll", "dll"},
            {"macos/liblwjgl.dylib", "dylib"}});
  writeZip(libs + "/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-windows.jar", {{"lwjgl.dll", "dll"}});
  // The broken JAR and the missing one below must be skipped without failing the whole extraction.
  spit(libs + "/bad/1/bad-1-natives-linux.jar", "not a zip");
  // old.so stands for a file from an earlier fill, while keep/ is a subfolder that should survive.
  spit(dest + "/old.so", "stale");
  spit(dest + "/keep/inner.txt", "kept");

  VersionDetail d;
  d.Libraries = {withArtifact("org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar"),
                 withArtifact("org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-windows.jar"),
                 withArtifact("bad/1/bad-1-natives-linux.jar"), withArtifact("missing/1/missing-1-natives-linux.jar")};
  // The Windows JAR is not a natives-linux path, so its DLL is never read.
  ASSERT_TRUE(extractNatives(&d, libs, dest).ok());

  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dest)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  // old.so is gone, the new libraries are present, and the keep folder is left as it was.
  EXPECT_EQ(names, (std::vector<std::string>{"LIBUPPER.SO", "keep", "liblwjgl.so"}));
  EXPECT_EQ(slurp(dest + "/liblwjgl.so"), "elf-lwjgl");
  EXPECT_EQ(slurp(dest + "/keep/inner.txt"), "kept");
}

TEST(ExtractNatives, EmptyArgumentsSkipAndUncreatableDirFails) {
  TempDir dir;
  VersionDetail d;
  // A null detail or an empty library folder returns success without creating the natives folder.
  EXPECT_TRUE(extractNatives(nullptr, dir / "libraries", dir / "natives").ok());
  EXPECT_TRUE(extractNatives(&d, "", dir / "natives").ok());
  EXPECT_FALSE(fs::exists(dir / "natives"));
  spit(dir / "file", "x");
  // "file" is a regular file, so no folder can be made under it.
  Status s = extractNatives(&d, dir / "libraries", dir / "file/natives");
  ASSERT_FALSE(s.ok());
  // rfind at position 0 checks that the error starts with the fixed prefix about creating the
  // natives folder.
  EXPECT_EQ(s.error().message().rfind("创建 natives 目录失败: ", 0), 0u);
}

}  // namespace
}  // namespace jev

namespace jev {
namespace {

// Each run gets a folder of its own; folders left by launchers that have
// ended go, anything else in the natives folder stays.
TEST(RunNativesDir, OwnFolderPerRunAndStaleOnesRemoved) {
  test::TempDir dir;
  const std::string base = dir / "natives";
  // Run folders are named "<pid>-<n>", so this one belongs to the live test process and must
  // survive.
  const std::string mine = base + "/" + std::to_string(platform::currentProcessId()) + "-999";
  const std::string stale = base + "/999999999-1";  // no such process
  // "keep-me" and "12-x" are folders that are not treated as run folders.
  for (const std::string& d : {mine, stale, base + "/keep-me", base + "/12-x"}) std::filesystem::create_directories(d);
  test::spit(stale + "/lwjgl.so", "x");
  test::spit(base + "/old.dll", "x");

  // Two calls in one process give two distinct folders, both directly under base.
  std::string first = runNativesDir(base), second = runNativesDir(base);
  EXPECT_NE(first, second);
  EXPECT_EQ(dirName(first), base);
  EXPECT_FALSE(std::filesystem::exists(stale));
  for (const std::string& kept : {mine, base + "/keep-me", base + "/12-x", base + "/old.dll"})
    EXPECT_TRUE(std::filesystem::exists(kept)) << kept;

  std::filesystem::create_directories(first + "/sub");
  test::spit(first + "/sub/liblwjgl.so", "x");
  // Removal also takes the nested subfolders and files with it.
  removeRunNatives(first);
  EXPECT_FALSE(std::filesystem::exists(first));
}

}  // namespace
}  // namespace jev
