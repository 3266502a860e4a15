/*
 * Builds a served launch-test world as files under root/<host>/<path>. The constructor reads the
 * recorded version manifest. For each requested id, addVersion rewrites that version's JSON so
 * every library, logging file, client JAR, asset object and asset index points at synthetic bytes
 * it publishes. Then the manifest, with recomputed SHA-1s, and the runtime index are published.
 * publish writes each URL at its upstream path and, when ToMirrors gives more than one candidate,
 * at the first candidate's path too. libraries_ caches library JARs by URL so versions that share
 * a library agree on its sha1 and size.
 */
#include "support/game_world.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "core/fs.h"
#include "core/mirror.h"
#include "fakes/loader_fakes.h"
#include "platform/process.h"
#include "platform/system.h"
#include "support/net_helpers.h"
#include "support/test_host.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace jev::test {
namespace {

std::string urlPath(const std::string& url) {
  const std::string scheme = "https://";
  if (url.compare(0, scheme.size(), scheme) != 0) throw std::runtime_error("not an https URL: " + url);
  return url.substr(scheme.size());  // host/path
}

// The artifact id of a Maven-layout path: group/.../artifact/version/file.
std::string artifactOf(const std::string& path) {
  std::vector<std::string> parts;
  // Each pass takes the piece up to the next '/' or the end, keeping empty pieces. The loop ends
  // when j reaches the size and i becomes size + 1.
  for (size_t i = 0, j; i <= path.size(); i = j + 1) {
    j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    parts.push_back(path.substr(i, j - i));
  }
  // For org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar the parts are org, lwjgl, lwjgl, 3.3.3 and the file
  // name, and the third from the end, lwjgl, is returned. With fewer than three parts the whole
  // path comes back.
  return parts.size() >= 3 ? parts[parts.size() - 3] : path;
}

bool has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// Pairs a library's ZIP bytes with the one system library a launch on this platform should extract
// from it.
struct LibJar {
  std::string bytes;
  std::string systemLib;  // the .so (Linux) or .dll (Windows) a launch here extracts from it, or ""
};

// Synthetic library bytes: natives JARs carry their platform's libraries,
// every other JAR a manifest and one text entry. ARM and 32-bit libraries
// have names of their own, so extracting a wrong one shows.
LibJar makeLibJar(const std::string& path) {
  std::string artifact = artifactOf(path);
  std::vector<std::pair<std::string, std::string>> entries = {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"}};
  LibJar jar;
  // ARM variants are matched by substring anywhere in the path. natives-windows-x86 marks 32-bit
  // Windows natives.
  bool arm = has(path, "arm64") || has(path, "aarch64") || has(path, "arm32");
  bool x86 = has(path, "natives-windows-x86");
  if (has(path, "natives-linux")) {
    std::string so = "lib" + artifact + (arm ? "_arm" : "") + ".so";
    entries.push_back({"linux/x64/org/lwjgl/" + so, "ELF " + path});
    entries.push_back({"linux/x64/org/lwjgl/" + so + ".sha1", sha1Hex(path)});
    // Only non-ARM Linux natives count as expected extractions, and only when this build's natives
    // OS is linux. ARM .so files are written but left out of systemLib.
    if (!arm && std::string(platform::kNativesOS) == "linux") jar.systemLib = so;
  } else if (has(path, "natives-windows")) {
    // For artifact lwjgl this gives lwjgl.dll, lwjgl_arm.dll for ARM, or lwjgl32.dll for
    // natives-windows-x86. ARM wins when both match.
    std::string dll = artifact + (arm ? "_arm" : x86 ? "32" : "") + ".dll";
    entries.push_back({"windows/x64/org/lwjgl/" + dll, "MZ " + path});
    if (!arm && !x86 && std::string(platform::kNativesOS) == "windows") jar.systemLib = dll;
  } else if (has(path, "natives-mac") || has(path, "natives-osx")) {
    // macOS natives are written into the JAR but never set systemLib, so they never appear among
    // the system natives.
    entries.push_back({"macos/x64/org/lwjgl/lib" + artifact + ".dylib", "MACH " + path});
  } else {
    entries.push_back({artifact + ".txt", "library " + path});
  }
  // Entry contents embed the path, so each distinct library path yields distinct bytes and a
  // distinct SHA-1.
  jar.bytes = makeZip(entries);
  return jar;
}

#ifndef _WIN32
// Prefers the javac beside the machine's Java 17, so the fake game is compiled by that Java's
// compiler. Otherwise it falls back to whatever javac the PATH resolves.
std::string findJavac() {
  const std::string& java = machineJava17();
  if (!java.empty()) {
    std::string javac = fs::path(java).parent_path() / "javac";
    if (fs::exists(javac)) return javac;
  }
  return "javac";
}
#endif

}  // namespace

// A fixed time in every entry keeps a JAR's bytes (and so its SHA-1) the
// same however often the world is generated.
std::string makeZip(const std::vector<std::pair<std::string, std::string>>& entries) { return zipBytes(entries); }

#ifdef _WIN32
// The recorder Java (tests/win/recorder_java.cpp), a Java 17 home beside the tests.
const std::string& machineJava17() {
  // Fixed at compile time from the build directory; this function does not check that the file
  // exists.
  static const std::string path = std::string(JEV_BINARY_DIR) + "/tests/win/recorder-java/bin/java.exe";
  return path;
}

// The recorder Java plays the game whatever the JAR holds: the client JAR
// needs only to be a JAR.
const std::string& fakeGameJar() {
  // The static TempDir lives until program exit, so the JAR stays on disk for every GameWorld that
  // reads it.
  static TempDir dir;
  // The lambda runs once, at the first call; later calls return the same path.
  static const std::string jar = [] {
    std::string out = dir / "fake-game.jar";
    spit(out, makeZip({{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\nMain-Class: net.minecraft.client.main.Main\n"},
                       {"net/minecraft/client/main/Main.class", "recorded by the recorder Java"}}));
    return out;
  }();
  return jar;
}
#else
const std::string& machineJava17() {
  static const std::string path = [] {
    std::error_code ec;
    // Takes the first /usr/lib/jvm entry, in directory order, whose release file holds
    // JAVA_VERSION="17 and whose bin/java exists. A missing directory ends the loop through the
    // error_code.
    for (const auto& e : fs::directory_iterator("/usr/lib/jvm", ec)) {
      std::string release = slurp((e.path() / "release").string());
      std::string java = (e.path() / "bin" / "java").string();
      if (release.find("JAVA_VERSION=\"17") != std::string::npos && fs::exists(java)) return java;
    }
    // An empty string means no Java 17 was found.
    return std::string();
  }();
  return path;
}

const std::string& fakeGameJar() {
  static TempDir dir;
  static const std::string jar = [] {
    std::string src = std::string(JEV_SOURCE_DIR) + "/tests/support/fake_game/Main.java";
    std::string classes = dir / "classes";
    fs::create_directories(classes);
    std::string rubyDung = std::string(JEV_SOURCE_DIR) + "/tests/support/fake_game/RubyDung.java";
    // Compiles both sources in one javac run into the temporary classes directory. Failing to
    // start javac, or a non-zero exit, throws with javac's output or the start error.
    auto built = platform::runAndCapture(findJavac(), {"-d", classes, src, rubyDung});
    if (!built || built->exitCode != 0) {
      throw std::runtime_error("javac failed: " + (built ? built->output : built.error().message()));
    }
    std::string out = dir / "fake-game.jar";
    spit(out,
         makeZip({{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\nMain-Class: net.minecraft.client.main.Main\n"},
                  {"net/minecraft/client/main/Main.class", slurp(classes + "/net/minecraft/client/main/Main.class")},
                  {"com/mojang/rubydung/RubyDung.class", slurp(classes + "/com/mojang/rubydung/RubyDung.class")}}));
    return out;
  }();
  return jar;
}
#endif

std::string FakeGameRun::argAfter(const std::string& flag) const {
  auto it = std::find(args.begin(), args.end(), flag);
  // Returns empty both when the flag is absent and when it is the last argument. Only the first
  // occurrence counts.
  return it == args.end() || it + 1 == args.end() ? "" : *(it + 1);
}

// Polls every 50 ms until the output file exists, so the wait can run past the deadline by up to
// one poll. The file is read once, as soon as it appears.
bool waitForFakeGame(const std::string& gameDir, FakeGameRun& run, double seconds) {
  std::string path = gameDir + "/fake-game-output.txt";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!fs::exists(toPath(path))) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Reset so fields from an earlier run don't carry over when the same object is reused.
  run = FakeGameRun();
  std::string text = slurp(path);
  // Each line is key TAB value, split at the first tab, so a value may itself hold tabs. Lines
  // without a tab and unknown keys are skipped. jvm, arg and native accumulate in file order; the
  // other keys keep their last value.
  for (size_t i = 0, nl; i < text.size(); i = nl + 1) {
    nl = text.find('\n', i);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(i, nl - i);
    size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    std::string key = line.substr(0, tab), value = line.substr(tab + 1);
    if (key == "jvm")
      run.jvm.push_back(value);
    else if (key == "classpath")
      run.classpath = value;
    else if (key == "main")
      run.mainClass = value;
    else if (key == "arg")
      run.args.push_back(value);
    else if (key == "library.path")
      run.libraryPath = value;
    else if (key == "native")
      run.natives.push_back(value);
    else if (key == "cwd")
      run.cwd = value;
    else if (key == "runtime")
      run.runtime = value;
  }
  return true;
}

// Ids are handled in versionIDs order. An id with no manifest entry is skipped without error. The
// manifest is published only after every version, and it keeps all of its recorded entries,
// generated or not.
GameWorld::GameWorld(std::string root, const std::vector<std::string>& versionIDs, const std::string& realJava)
    : root_(std::move(root)) {
  ordered_json manifest = ordered_json::parse(slurp(testData("mojang/version_manifest_v2.json")));
  for (const std::string& id : versionIDs) {
    for (auto& v : manifest["versions"]) {
      if (v["id"] == id) {
        addVersion(id, v["url"]);
        // The manifest names the SHA-1 of the version JSON as served.
        v["sha1"] = sha1Hex(json_[id]);
        // entries_ holds only the generated versions, carrying the recomputed sha1.
        entries_.push_back(VersionEntry{id, v["type"], v["url"], v["releaseTime"], v["sha1"]});
      }
    }
  }
  publish(kManifestURL, manifest.dump(2));
  addJavaRuntime(realJava);
}

// Returns the SHA-1 of the bytes, which the referring JSON records as the file's sha1.
std::string GameWorld::publish(const std::string& url, const std::string& bytes) {
  std::string file = fileFor(url);
  spit(file, bytes);
  std::vector<std::string> candidates = ToMirrors(url);
  if (candidates.size() > 1) spit(fileFor(candidates.front()), bytes);
  return sha1Hex(bytes);
}

std::string GameWorld::fileFor(const std::string& url) const { return root_ + "/" + urlPath(url); }

// Removes the same two paths publish writes.
void GameWorld::unpublish(const std::string& url) {
  fs::remove(fileFor(url));
  std::vector<std::string> candidates = ToMirrors(url);
  if (candidates.size() > 1) fs::remove(fileFor(candidates.front()));
}

std::vector<VersionEntry> GameWorld::entries() const { return entries_; }
std::string GameWorld::versionJSON(const std::string& id) const { return json_.at(id); }
std::set<std::string> GameWorld::systemNatives(const std::string& id) const { return natives_.at(id); }
int GameWorld::assetObjects(const std::string& id) const { return assets_.at(id); }
std::string GameWorld::loggingConfig(const std::string& id) const { return logging_.at(id); }
std::string GameWorld::assetContent(const std::string& id, int i) { return "asset " + id + " #" + std::to_string(i); }

void GameWorld::addVersion(const std::string& id, const std::string& url) {
  ordered_json d = ordered_json::parse(slurp(testData("mojang/versions/" + id + ".json")));
  // operator[] creates an empty set even for a version with no system natives, so
  // systemNatives(id) still finds the id.
  std::set<std::string>& natives = natives_[id];

  // Versions share libraries: a file published once keeps its bytes.
  auto fill = [&](ordered_json& art) {
    // Writes the cached sha1 and size back into the artifact entry. Returns systemLib, which is
    // empty unless this JAR holds the library the current platform should extract.
    std::string url = art["url"].get<std::string>();
    auto it = libraries_.find(url);
    if (it == libraries_.end()) {
      LibJar jar = makeLibJar(art["path"].get<std::string>());
      it = libraries_.emplace(url, Published{publish(url, jar.bytes), jar.bytes.size(), jar.systemLib}).first;
    }
    art["sha1"] = it->second.sha1;
    art["size"] = it->second.size;
    return it->second.systemLib;
  };
  for (auto& lib : d["libraries"]) {
    auto& dl = lib["downloads"];
    if (dl.contains("artifact")) {
      // An artifact whose path marks it as natives for this platform adds its library directly.
      std::string so = fill(dl["artifact"]);
      if (!so.empty()) natives.insert(so);
    }
    if (dl.contains("classifiers")) {
      // Older layouts list natives as classifiers: the library's natives map names the classifier
      // for this OS. ${arch} becomes 64, so natives-windows-${arch} turns into natives-windows-64.
      // Every classifier JAR is published, but only the chosen one adds a system library.
      const char* os = platform::kNativesOS;
      std::string classifier =
          lib.contains("natives") && lib["natives"].contains(os) ? lib["natives"][os].get<std::string>() : "";
      if (size_t arch = classifier.find("${arch}"); arch != std::string::npos) classifier.replace(arch, 7, "64");
      for (auto& [name, art] : dl["classifiers"].items()) {
        std::string extracted = fill(art);
        if (!extracted.empty() && name == classifier) natives.insert(extracted);
      }
    }
  }

  // The logging configuration, when the version names one.
  if (d.contains("logging") && d["logging"].contains("client")) {
    auto& file = d["logging"]["client"]["file"];
    // Versions share one file under one URL: its bytes depend on the file alone.
    std::string xml = "<Configuration><!-- " + file["id"].get<std::string>() + " --></Configuration>\n";
    file["sha1"] = publish(file["url"].get<std::string>(), xml);
    file["size"] = xml.size();
    logging_[id] = xml;
  }

  // Every version's client download is the same fake game JAR, so all versions share its sha1 and
  // size.
  std::string client = slurp(fakeGameJar());
  auto& clientArt = d["downloads"]["client"];
  clientArt["sha1"] = publish(clientArt["url"].get<std::string>(), client);
  clientArt["size"] = client.size();

  // A small index: a dozen objects, two names sharing one of them.
  ordered_json objects = ordered_json::object();
  // Object bytes depend on id and i, so each version publishes its own twelve objects under <first
  // two hex digits>/<hash>. Object 0 is listed under a second name as well, giving 13 names but 12
  // distinct objects, the count assets_ records.
  for (int i = 0; i < 12; ++i) {
    std::string bytes = assetContent(id, i);
    std::string hash = sha1Hex(bytes);
    publish(std::string("https://resources.download.minecraft.net/") + hash.substr(0, 2) + "/" + hash, bytes);
    objects["minecraft/sounds/sound" + std::to_string(i) + ".ogg"] = {{"hash", hash}, {"size", bytes.size()}};
    if (i == 0) objects["minecraft/sounds/alias.ogg"] = {{"hash", hash}, {"size", bytes.size()}};
  }
  assets_[id] = 12;
  // The old versions' indexes ask for their objects by name.
  ordered_json indexDoc = {{"objects", objects}};
  const std::string indexID = d["assetIndex"]["id"].get<std::string>();
  if (indexID == "pre-1.6") indexDoc["map_to_resources"] = true;
  if (indexID == "legacy") indexDoc["virtual"] = true;
  std::string indexText = indexDoc.dump();
  auto& ai = d["assetIndex"];
  ai["sha1"] = publish(ai["url"].get<std::string>(), indexText);
  ai["size"] = indexText.size();

  // Stored after all rewrites, so the served bytes, versionJSON and the sha1 the constructor
  // computes from json_[id] all match.
  json_[id] = d.dump(2);
  publish(url, json_[id]);
}

// For each component, only the first entry under this platform is rewritten. Its manifest lists
// synthetic files, and the entry's manifest sha1 and size are replaced. The rest of the index is
// republished as recorded.
void GameWorld::addJavaRuntime(const std::string& realJava) {
  ordered_json index = ordered_json::parse(slurp(testData("mojang/java_runtime_all.json")));
  // Java 21 for 1.21.1 and Java 25 for 26.2, both running the machine's Java;
  // on Windows also Java 17 (both components the index offers for it), which
  // wine's machine lacks.
#ifdef _WIN32
  const std::vector<std::string> components = {"java-runtime-beta", "java-runtime-gamma", "java-runtime-delta",
                                               "java-runtime-epsilon"};
#else
  const std::vector<std::string> components = {"java-runtime-delta", "java-runtime-epsilon"};
#endif
  for (const std::string& component : components) {
    auto& entry = index[platform::kRuntimePlatform][component][0];
    const std::string version = entry["version"]["name"].get<std::string>();

    ordered_json files = ordered_json::object();
    auto file = [&](const std::string& path, const std::string& bytes, bool executable) {
      std::string url =
          "https://piston-data.mojang.com/v1/objects/" + sha1Hex(bytes) + "/" + fs::path(path).filename().string();
      std::string sha = publish(url, bytes);
      files[path] = {{"downloads", {{"raw", {{"sha1", sha}, {"size", bytes.size()}, {"url", url}}}}},
                     {"executable", executable},
                     {"type", "file"}};
    };
    // Directory and link entries carry no downloads; only file entries get published bytes.
    files["bin"] = {{"type", "directory"}};
#ifdef _WIN32
    // The recorder itself, as the console and the windowless launcher.
    const std::string recorder = slurp(realJava);
    file("bin/java.exe", recorder, false);
    file("bin/javaw.exe", recorder, false);
    files["bin/server"] = {{"type", "directory"}};
    file("bin/server/jvm.dll", "MZ fake jvm " + version, false);
#else
    // The script stores its own path in FAKE_JAVA_RUNTIME and execs realJava with every argument,
    // so the fake game can report which runtime ran it. It is the only file marked executable.
    file("bin/java", "#!/bin/sh\nFAKE_JAVA_RUNTIME=\"$0\"\nexport FAKE_JAVA_RUNTIME\nexec '" + realJava + "' \"$@\"\n",
         true);
    files["lib"] = {{"type", "directory"}};
    file("lib/jli/libjli.so", "ELF fake libjli", false);
    // A link entry whose target, jli/libjli.so, is relative to lib.
    files["lib/libjli.so"] = {{"target", "jli/libjli.so"}, {"type", "link"}};
#endif
    file("release", "JAVA_VERSION=\"" + version + "\"\n", false);

    std::string manifestText = ordered_json{{"files", files}}.dump();
    entry["manifest"]["sha1"] = publish(entry["manifest"]["url"].get<std::string>(), manifestText);
    entry["manifest"]["size"] = manifestText.size();
  }
  // Published after every selected component's manifest entry has been rewritten.
  publish(kRuntimeIndexURL, index.dump(2));
}

}  // namespace jev::test
