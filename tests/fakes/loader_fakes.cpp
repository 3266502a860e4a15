/*
 * Publishes fake mod-loader services into a FakeServices server: the Fabric and Quilt meta lists
 * and profiles, the Forge and NeoForge version listings, and library and installer JARs. The
 * compiled Java classes are built once per process (by javac, or as placeholder text on Windows)
 * and cached in a function-local static. Library JARs carry those classes where a launch needs an
 * entry point. Installer JARs bundle the fake Installer class with an install/ tree holding the
 * libraries, a file list, the version JSON and a properties file. publishFile is the common step
 * that serves bytes at a URL, at the first mirror candidate when there are several, and optionally
 * at a ".sha1" sibling.
 */
#include "fakes/loader_fakes.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "core/hash.h"
#include "core/libraries.h"
#include "core/mirror.h"
#include "platform/file.h"
#include "platform/process.h"

namespace jev::test {
namespace {

using nlohmann::ordered_json;

// Hex SHA-1 of the whole string, so the hashes written into JSON and ".sha1" files match the bytes
// actually served.
std::string sha1Of(const std::string& bytes) {
  Sha1 h;
  h.update(bytes.data(), bytes.size());
  return h.hex();
}

// Reads the file in binary and throws on failure, so a missing fixture or class file stops setup
// instead of yielding empty data.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("loader fakes: cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The compiled classes of the fake installer and the loaders' entry points.
struct JavaParts {
  // Keys are exactly the entry paths in kJavaClasses, as both javaParts variants fill them.
  std::map<std::string, std::string> classes;  // class file path in a JAR -> bytes
};

// JAR entry paths of the needed classes. libraryJar and publishInstaller look classes up with
// at(), which throws for any other name.
constexpr const char* kJavaClasses[] = {
    "jev/fake/Installer.class", "net/fabricmc/loader/impl/launch/knot/KnotClient.class",
    "org/quiltmc/loader/impl/launch/knot/KnotClient.class", "cpw/mods/bootstraplauncher/BootstrapLauncher.class",
    "net/minecraft/launchwrapper/Launch.class"};

#ifdef _WIN32
// The recorder Java (tests/win/recorder_java.cpp) does what these classes do
// without running them: the JARs need only name them.
const JavaParts& javaParts() {
  // Built on first use only; C++ guarantees this static is initialised once, even with concurrent
  // callers.
  static const JavaParts parts = [] {
    JavaParts p;
    for (const char* cls : kJavaClasses) p.classes[cls] = std::string("played by the recorder Java: ") + cls;
    return p;
  }();
  return parts;
}
#else
// javac of this machine: the one on PATH, else a JDK under /usr/lib/jvm.
std::string findJavac() {
  // Tries two fixed paths in order; when neither exists, the bare name is returned for the process
  // runner to resolve.
  for (const char* candidate : {"/usr/bin/javac", "/usr/lib/jvm/java-17-openjdk-amd64/bin/javac"}) {
    if (std::filesystem::exists(candidate)) return candidate;
  }
  return "javac";
}

const JavaParts& javaParts() {
  static const JavaParts parts = [] {
    // Compiles into a fresh temporary directory, reads the class files back, then deletes the
    // directory; any failure throws out of the static's initialiser.
    Result<std::string> dir = platform::makeTempDir("jev-loader-classes");
    if (!dir) throw std::runtime_error("loader fakes: " + dir.error().message());
    const std::string src = JEV_TESTS_DIR;
    // The fake game's Main.java is compiled in the same javac call, but its class is not in
    // kJavaClasses and so is not kept.
    std::vector<std::string> args = {"-d", *dir, src + "/support/fake_game/Main.java"};
    // "quilt/KnotClient" keeps the two KnotClient sources apart; their packages give them
    // different class paths.
    const char* sources[] = {"Installer", "KnotClient", "quilt/KnotClient", "BootstrapLauncher", "Launch"};
    for (const char* s : sources) args.push_back(src + "/fakes/loaders/" + s + ".java");
    auto built = platform::runAndCapture(findJavac(), args);
    // The message carries javac's output when it ran and failed, or the spawn error when it could
    // not run.
    if (!built || built->exitCode != 0) {
      throw std::runtime_error("loader fakes: javac failed: " + (built ? built->output : built.error().message()));
    }
    JavaParts p;
    // readAll throws if javac did not produce one of the listed classes.
    for (const char* cls : kJavaClasses) p.classes[cls] = readAll(*dir + "/" + cls);
    (void)platform::removeTree(*dir);
    return p;
  }();
  return parts;
}
#endif

// A library JAR: a manifest, a note naming it, and `cls` when given.
std::string libraryJar(const std::string& coordinate, const std::string& cls = "") {
  // The note holds the coordinate, so libraries with different coordinates get different bytes and
  // different SHA-1s.
  std::vector<std::pair<std::string, std::string>> entries = {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"},
                                                              {"jev-fake-library.txt", coordinate}};
  if (!cls.empty()) entries.emplace_back(cls, javaParts().classes.at(cls));
  return zipBytes(entries);
}

struct FakeInstaller {
  std::string url;                                  // where the installer is served
  std::string dir;                                  // version directory it writes
  ordered_json version;                             // the version JSON it writes; its libraries get this fake's bytes
  std::map<std::string, std::string> entryClasses;  // coordinate -> class file packed into that library
  std::vector<std::string> madeFiles;  // library paths it makes that its JSON does not list (a patched client)
  // Written as "exit=" into install.properties.
  int exitCode = 0;
  bool failLate = false;  // fails after writing its JSON and libraries, before its made files
  std::string message;    // printed when failing
};

// A version JSON of tests/data/loaders, as a loader's installer writes it.
ordered_json fixture(const std::string& file) {
  // JEV_TESTS_DIR is a compile-time path to the tests directory.
  return ordered_json::parse(readAll(std::string(JEV_TESTS_DIR) + "/data/loaders/" + file));
}

// Serves an installer JAR and the libraries its JSON lists at their addresses
// (a later launch may fetch them again): each library is a small JAR of this
// fake, and the JSON's SHA-1s and sizes are made to match those bytes. A
// library with an empty address, or known by coordinate alone, is only ever
// placed by the installer.
void publishInstaller(FakeServices& fakes, FakeInstaller in) {
  // The manifest makes jev.fake.Installer the Main-Class, so running the installer JAR runs the
  // fake.
  std::vector<std::pair<std::string, std::string>> entries = {
      {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\nMain-Class: jev.fake.Installer\n"},
      {"jev/fake/Installer.class", javaParts().classes.at("jev/fake/Installer.class")}};
  std::string files;
  // Iterates by reference so the SHA-1 and size edits land in in.version, which is dumped later as
  // install/version.json; taking `in` by value keeps the caller's copy untouched.
  for (ordered_json& lib : in.version["libraries"]) {
    const std::string name = lib["name"].get<std::string>();
    auto cls = in.entryClasses.find(name);
    // A library without an entryClasses entry gets no class, only the manifest and note.
    const std::string bytes = libraryJar(name, cls == in.entryClasses.end() ? "" : cls->second);
    std::string path = mavenNameToPath(name);
    if (lib.contains("downloads") && lib["downloads"].contains("artifact")) {
      ordered_json& art = lib["downloads"]["artifact"];
      path = art["path"].get<std::string>();
      art["sha1"] = sha1Of(bytes);
      art["size"] = bytes.size();
      const std::string url = art["url"].get<std::string>();
      if (!url.empty()) publishFile(fakes, url, bytes);
    } else if (lib.contains("url") && lib["url"].get<std::string>().rfind("https://", 0) == 0) {
      publishFile(fakes, lib["url"].get<std::string>() + path, bytes);
    }
    // Every library is also packed under install/libraries/ and listed in files.txt, one path per
    // line.
    entries.emplace_back("install/libraries/" + path, bytes);
    files += path + "\n";
  }
  // Made files are always packed, but with failLate they are left out of files.txt. For the
  // failing Forge installer, files.txt lists only the fmlloader path.
  for (const std::string& path : in.madeFiles) {
    entries.emplace_back("install/libraries/" + path, libraryJar(path));
    if (!in.failLate) files += path + "\n";
  }
  entries.emplace_back("install/files.txt", files);
  entries.emplace_back("install/version.json", in.version.dump(4));
  // For the failing Forge installer this yields "dir=1.21.1-forge-52.0.0", "exit=1", "late=true"
  // and the processor message.
  entries.emplace_back("install/install.properties", "dir=" + in.dir + "\nexit=" + std::to_string(in.exitCode) +
                                                         "\nlate=" + (in.failLate ? "true" : "false") +
                                                         "\nmessage=" + in.message + "\n");
  publishFile(fakes, in.url, zipBytes(entries));
}

void addForge(FakeServices& fakes) {
  ordered_json promos = {{"homepage", "https://files.minecraftforge.net/"},
                         {"promos",
                          {{"1.12.2-latest", "14.23.5.2860"},
                           {"1.12.2-recommended", ""},
                           {"1.20.1-latest", "47.3.0"},
                           {"1.20.1-recommended", "47.2.0"},
                           {"1.21.1-recommended", "52.0.0"}}}};
  // Listings are published with withSHA1 false, so no ".sha1" sibling exists for them.
  publishFile(fakes, "https://files.minecraftforge.net/maven/net/minecraftforge/forge/promotions_slim.json",
              promos.dump(2), false);
  const std::string maven = "https://maven.minecraftforge.net/net/minecraftforge/forge/";

  FakeInstaller modern;
  modern.url = maven + "1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar";
  modern.dir = "1.20.1-forge-47.2.0";
  modern.version = fixture("forge-1.20.1-47.2.0.json");
  // The BootstrapLauncher class goes into this coordinate's library JAR, which the fixture's
  // mainClass needs on a launch.
  modern.entryClasses = {{"cpw.mods:bootstraplauncher:1.1.2", "cpw/mods/bootstraplauncher/BootstrapLauncher.class"}};
  // The patched client the installer makes, which the fixture JSON does not list.
  modern.madeFiles = {"net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-client.jar"};
  publishInstaller(fakes, modern);

  // The current installer for 1.12.2: Forge's own JAR has a SHA-1 and no address.
  FakeInstaller legacy;
  legacy.url = maven + "1.12.2-14.23.5.2860/forge-1.12.2-14.23.5.2860-installer.jar";
  legacy.dir = "1.12.2-forge-14.23.5.2860";
  legacy.version = fixture("forge-1.12.2-14.23.5.2860.json");
  legacy.entryClasses = {{"net.minecraft:launchwrapper:1.12", "net/minecraft/launchwrapper/Launch.class"}};
  publishInstaller(fakes, legacy);

  // An older installer: its own directory name, libraries by coordinate
  // alone. Published only under the Maven name with the game's suffix, as
  // the 1.7.10 era named builds.
  FakeInstaller older;
  older.url = maven + "1.12.2-14.23.5.2847-1.12.2/forge-1.12.2-14.23.5.2847-1.12.2-installer.jar";
  older.dir = "1.12.2-forge1.12.2-14.23.5.2847";
  older.version = fixture("forge-1.12.2-14.23.5.2847-legacy.json");
  older.entryClasses = {{"net.minecraft:launchwrapper:1.12", "net/minecraft/launchwrapper/Launch.class"}};
  publishInstaller(fakes, older);

  // Writes its JSON and libraries, then a processor fails before the
  // patched client exists.
  FakeInstaller failing;
  failing.url = maven + "1.21.1-52.0.0/forge-1.21.1-52.0.0-installer.jar";
  failing.dir = "1.21.1-forge-52.0.0";
  // Built inline: its single artifact has a path and url but no sha1 or size; publishInstaller
  // fills both from the fake JAR.
  failing.version = {
      {"id", failing.dir},
      {"inheritsFrom", "1.21.1"},
      {"type", "release"},
      {"mainClass", "cpw.mods.bootstraplauncher.BootstrapLauncher"},
      {"arguments",
       {{"game", {"--launchTarget", "forgeclient", "--fml.forgeVersion", "52.0.0", "--fml.mcVersion", "1.21.1"}}}},
      {"libraries",
       {{{"name", "net.minecraftforge:fmlloader:1.21.1-52.0.0"},
         {"downloads",
          {{"artifact",
            {{"path", "net/minecraftforge/fmlloader/1.21.1-52.0.0/fmlloader-1.21.1-52.0.0.jar"},
             {"url",
              "https://maven.minecraftforge.net/net/minecraftforge/fmlloader/1.21.1-52.0.0/"
              "fmlloader-1.21.1-52.0.0.jar"}}}}}}}}};
  // Packed into the installer, but left out of files.txt because failLate is set.
  failing.madeFiles = {"net/minecraftforge/forge/1.21.1-52.0.0/forge-1.21.1-52.0.0-client.jar"};
  failing.exitCode = 1;
  failing.failLate = true;
  failing.message = "Processor failed: net.minecraftforge:binarypatcher exited with 1";
  publishInstaller(fakes, failing);
}

void addNeoForge(FakeServices& fakes) {
  // Versions are deliberately unsorted and include a beta, so callers must order and filter them
  // themselves.
  ordered_json listing = {
      {"isSnapshot", false},
      {"versions", {"20.4.80-beta", "20.4.237", "20.4.80", "21.1.9", "21.1.186", "21.1.77", "21.1.1"}}};
  publishFile(fakes, "https://maven.neoforged.net/api/maven/versions/releases/net/neoforged/neoforge", listing.dump(),
              false);
  FakeInstaller nf;
  // Only 21.1.186 has an installer published; the other listed versions have none.
  nf.url = "https://maven.neoforged.net/releases/net/neoforged/neoforge/21.1.186/neoforge-21.1.186-installer.jar";
  nf.dir = "neoforge-21.1.186";
  nf.version = fixture("neoforge-21.1.186.json");
  nf.entryClasses = {{"cpw.mods:bootstraplauncher:2.0.2", "cpw/mods/bootstraplauncher/BootstrapLauncher.class"}};
  nf.madeFiles = {"net/neoforged/neoforge/21.1.186/neoforge-21.1.186-client.jar"};
  publishInstaller(fakes, nf);
}

// The profile libraries as the meta services list them: coordinate,
// repository, and (Fabric's) the JAR's SHA-1 and size.
ordered_json profileLibrary(const std::string& coordinate, const std::string& repo, const std::string& bytes,
                            bool withHashes) {
  // The repository becomes the library's "url". Fabric's profiles pass withHashes true;
  // intermediary and the loader are listed inline without hashes.
  ordered_json lib = {{"name", coordinate}, {"url", repo}};
  if (withHashes) {
    lib["sha1"] = sha1Of(bytes);
    lib["size"] = bytes.size();
  }
  return lib;
}

void addFabric(FakeServices& fakes, const std::vector<std::string>& gameVersions) {
  const std::string maven = "https://maven.fabricmc.net/";
  // Each loader version gets a loader JAR, plus one profile per game version.
  const std::vector<std::string> loaders = {"0.15.11", "0.15.10"};
  ordered_json list = ordered_json::array();
  for (const std::string& v : loaders) {
    list.push_back({{"separator", "."},
                    {"build", 0},
                    {"maven", "net.fabricmc:fabric-loader:" + v},
                    {"version", v},
                    {"stable", true}});
  }
  publishFile(fakes, "https://meta.fabricmc.net/v2/versions/loader", list.dump(), false);

  // Serves the JAR at the Fabric Maven path of its coordinate and returns the bytes, so profile
  // hashes can be computed from them.
  auto publishLibrary = [&](const std::string& coordinate, const std::string& cls) {
    std::string bytes = libraryJar(coordinate, cls);
    publishFile(fakes, maven + mavenNameToPath(coordinate), bytes);
    return bytes;
  };
  std::map<std::string, std::string> loaderJars;
  for (const std::string& v : loaders) {
    loaderJars[v] =
        publishLibrary("net.fabricmc:fabric-loader:" + v, "net/fabricmc/loader/impl/launch/knot/KnotClient.class");
  }
  const std::string asm96 = publishLibrary("org.ow2.asm:asm:9.6", "");
  const std::string mixin = publishLibrary("net.fabricmc:sponge-mixin:0.13.3+mixin.0.8.5", "");
  for (const std::string& game : gameVersions) {
    publishLibrary("net.fabricmc:intermediary:" + game, "");
    for (const std::string& loader : loaders) {
      // For game "1.21.1" and loader "0.15.11", the id is "fabric-loader-0.15.11-1.21.1", served
      // at .../loader/1.21.1/0.15.11/profile/json.
      ordered_json profile = {{"id", "fabric-loader-" + loader + "-" + game},
                              {"inheritsFrom", game},
                              {"releaseTime", "2024-05-01T00:00:00+0000"},
                              {"time", "2024-05-01T00:00:00+0000"},
                              {"type", "release"},
                              {"mainClass", "net.fabricmc.loader.impl.launch.knot.KnotClient"},
                              {"arguments",
                               {{"game", ordered_json::array()},
                                {"jvm", ordered_json::array({"-DFabricMcEmu= net.minecraft.client.main.Main "})}}},
                              {"libraries",
                               {profileLibrary("org.ow2.asm:asm:9.6", maven, asm96, true),
                                profileLibrary("net.fabricmc:sponge-mixin:0.13.3+mixin.0.8.5", maven, mixin, true),
                                {{"name", "net.fabricmc:intermediary:" + game}, {"url", maven}},
                                {{"name", "net.fabricmc:fabric-loader:" + loader}, {"url", maven}}}}};
      publishFile(fakes, "https://meta.fabricmc.net/v2/versions/loader/" + game + "/" + loader + "/profile/json",
                  profile.dump(), false);
    }
  }

  // latest and release are fixed to 0.102.0+1.21.1; each entry of kFabricAPIVersions is listed and
  // gets a JAR.
  std::string metadata =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<metadata>\n  <groupId>net.fabricmc.fabric-api</groupId>\n"
      "  <artifactId>fabric-api</artifactId>\n  <versioning>\n    <latest>0.102.0+1.21.1</latest>\n"
      "    <release>0.102.0+1.21.1</release>\n    <versions>\n";
  for (const std::string& v : kFabricAPIVersions) {
    metadata += "      <version>" + v + "</version>\n";
    publishFile(fakes, maven + "net/fabricmc/fabric-api/fabric-api/" + v + "/fabric-api-" + v + ".jar",
                libraryJar("net.fabricmc.fabric-api:fabric-api:" + v));
  }
  metadata += "    </versions>\n  </versioning>\n</metadata>\n";
  publishFile(fakes, maven + "net/fabricmc/fabric-api/fabric-api/maven-metadata.xml", metadata, false);
}

// Quilt's meta service: its list mixes betas in before the newest release.
void addQuilt(FakeServices& fakes, const std::vector<std::string>& gameVersions) {
  const std::string quiltMaven = "https://maven.quiltmc.org/repository/release/";
  const std::string fabricMaven = "https://maven.fabricmc.net/";
  ordered_json list = ordered_json::array();
  // The beta comes first, ahead of the newest release. Only 0.26.4 gets a loader JAR and profiles.
  for (const std::string v : {"0.27.0-beta.1", "0.26.4", "0.26.3"}) {
    list.push_back({{"separator", "."}, {"build", 0}, {"maven", "org.quiltmc:quilt-loader:" + v}, {"version", v}});
  }
  publishFile(fakes, "https://meta.quiltmc.org/v3/versions/loader", list.dump(), false);
  const std::string loader = "org.quiltmc:quilt-loader:0.26.4";
  publishFile(fakes, quiltMaven + mavenNameToPath(loader),
              libraryJar(loader, "org/quiltmc/loader/impl/launch/knot/KnotClient.class"));
  for (const std::string& game : gameVersions) {
    // The mixin and intermediary entries point at Fabric's Maven; their JARs are served only by
    // addFabric.
    ordered_json profile = {{"id", "quilt-loader-0.26.4-" + game},
                            {"inheritsFrom", game},
                            {"type", "release"},
                            {"mainClass", "org.quiltmc.loader.impl.launch.knot.KnotClient"},
                            {"arguments", {{"game", ordered_json::array()}}},
                            {"libraries",
                             {{{"name", "net.fabricmc:sponge-mixin:0.13.3+mixin.0.8.5"}, {"url", fabricMaven}},
                              {{"name", "net.fabricmc:intermediary:" + game}, {"url", fabricMaven}},
                              {{"name", loader}, {"url", quiltMaven}}}},
                            {"releaseTime", "2024-10-11T16:43:10.152Z"},
                            {"time", "2024-10-11T16:43:10.152Z"}};
    publishFile(fakes, "https://meta.quiltmc.org/v3/versions/loader/" + game + "/0.26.4/profile/json", profile.dump(),
                false);
  }
}

}  // namespace

void publishFile(FakeServices& fakes, const std::string& url, const std::string& bytes, bool withSHA1) {
  auto serveAt = [&](const std::string& u) {
    const size_t hostStart = std::string("https://").size();
    size_t slash = u.find('/', hostStart);
    fakes.serve(u.substr(hostStart, slash - hostStart), u.substr(slash), bytes);
  };
  serveAt(url);
  std::vector<std::string> candidates = ToMirrors(url);
  // When ToMirrors yields more than one candidate, the first one is also served with the same
  // bytes.
  if (candidates.size() > 1) serveAt(candidates.front());
  // The recursive call passes false, so "URL.sha1" holds the hex digest but gets no ".sha1" of its
  // own.
  if (withSHA1) publishFile(fakes, url + ".sha1", sha1Of(bytes), false);
}

// Fabric is added before Quilt, and Quilt profiles refer to the sponge-mixin and intermediary JARs
// that addFabric serves; all four must run before the code under test makes requests.
void addLoaderServices(FakeServices& fakes, const std::vector<std::string>& gameVersions) {
  addFabric(fakes, gameVersions);
  addQuilt(fakes, gameVersions);
  addForge(fakes);
  addNeoForge(fakes);
}

}  // namespace jev::test
