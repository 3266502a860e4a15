// A served world for launch tests, written as a directory tree
// <root>/<host>/<path> so the same tree can be served in-process by the
// fakes or by the standalone fakes program.
//
// Versions come from the real version JSONs in tests/data/mojang: library
// names, natives layout and arguments are kept, every file is replaced by
// small synthetic bytes (natives JARs are real ZIPs holding .so/.dll/.dylib
// entries), and every sha1/size is recomputed. The client JAR of every
// version is the fake game. The first mirror serves a copy of every file.
// On Windows the recorder Java (tests/win/recorder_java.cpp) plays the Java,
// the game and the runtime's launchers.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/version.h"

namespace jev::test {

// A ZIP archive holding `entries` (name, content), as bytes.
std::string makeZip(const std::vector<std::pair<std::string, std::string>>& entries);

// The fake game JAR: net.minecraft.client.main.Main, built with javac once
// per test run. It writes fake-game-output.txt into its working directory.
const std::string& fakeGameJar();

// A Java 17 of this machine (its bin/java), or "" when there is none.
const std::string& machineJava17();

// One parsed run of the fake game.
struct FakeGameRun {
  std::vector<std::string> jvm;  // JVM input arguments, in order
  std::string classpath;
  std::string mainClass;
  std::vector<std::string> args;  // game arguments
  std::string libraryPath;
  std::vector<std::string> natives;  // file names in the library path, sorted
  std::string cwd;
  std::string runtime;  // FAKE_JAVA_RUNTIME, set by the fake runtime's java

  // The game argument after `flag`, or "".
  std::string argAfter(const std::string& flag) const;
};

// Waits for <gameDir>/fake-game-output.txt; false after `seconds`.
bool waitForFakeGame(const std::string& gameDir, FakeGameRun& run, double seconds = 60);

class GameWorld {
 public:
  // Writes the manifest, the named versions with all their files, and this
  // system's part of the Java runtime index with Java 21 and 25 runtimes
  // (whose bin/java runs `realJava`; on Windows whose bin\java.exe and
  // bin\javaw.exe are `realJava`, with a Java 17 as well), under `root`.
  GameWorld(std::string root, const std::vector<std::string>& versionIDs, const std::string& realJava);

  const std::string& root() const { return root_; }
  // The manifest entries of the generated versions.
  std::vector<VersionEntry> entries() const;
  // The version JSON as served.
  std::string versionJSON(const std::string& id) const;
  // The native library file names a launch of `id` on this system must
  // extract (.so on Linux, .dll on Windows).
  std::set<std::string> systemNatives(const std::string& id) const;
  // Where `url` is served from in the tree (upstream host).
  std::string fileFor(const std::string& url) const;
  // Stops serving `url`, upstream and mirror copy alike.
  void unpublish(const std::string& url);
  // Number of distinct asset objects of `id`'s index.
  int assetObjects(const std::string& id) const;
  // The logging configuration `id` names, as served.
  std::string loggingConfig(const std::string& id) const;
  // The bytes of asset object `i` (0..11) of `id`, served for the name
  // "minecraft/sounds/sound<i>.ogg" (and object 0 also as ".../alias.ogg").
  static std::string assetContent(const std::string& id, int i);

  static constexpr const char* kRuntimeIndexURL =
      "https://launchermeta.mojang.com/v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json";
  static constexpr const char* kManifestURL = "https://piston-meta.mojang.com/mc/game/version_manifest_v2.json";

 private:
  std::string publish(const std::string& url, const std::string& bytes);
  void addVersion(const std::string& id, const std::string& url);
  void addJavaRuntime(const std::string& realJava);

  std::string root_;
  std::vector<VersionEntry> entries_;
  std::map<std::string, std::string> json_;
  std::map<std::string, std::set<std::string>> natives_;
  std::map<std::string, int> assets_;
  std::map<std::string, std::string> logging_;
  struct Published {
    std::string sha1;
    size_t size = 0;
    std::string systemLib;
  };
  std::map<std::string, Published> libraries_;  // by URL
};

}  // namespace jev::test
