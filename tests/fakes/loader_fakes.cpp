#include "fakes/loader_fakes.h"

#include <unistd.h>
#include <zip.h>

#include <cstdio>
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

std::string sha1Of(const std::string& bytes) {
  Sha1 h;
  h.update(bytes.data(), bytes.size());
  return h.hex();
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("loader fakes: cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// javac of this machine: the one on PATH, else a JDK under /usr/lib/jvm.
std::string findJavac() {
  for (const char* candidate : {"/usr/bin/javac", "/usr/lib/jvm/java-17-openjdk-amd64/bin/javac"}) {
    if (access(candidate, X_OK) == 0) return candidate;
  }
  return "javac";
}

// The compiled classes of the fake installer and the loaders' entry points.
struct JavaParts {
  std::map<std::string, std::string> classes;  // class file path in a JAR -> bytes
};

const JavaParts& javaParts() {
  static const JavaParts parts = [] {
    Result<std::string> dir = platform::makeTempDir("jev-loader-classes");
    if (!dir) throw std::runtime_error("loader fakes: " + dir.error().message());
    const std::string src = JEV_TESTS_DIR;
    std::vector<std::string> args = {"-d", *dir, src + "/support/fake_game/Main.java"};
    const char* sources[] = {"Installer", "KnotClient", "BootstrapLauncher", "Launch"};
    for (const char* s : sources) args.push_back(src + "/fakes/loaders/" + s + ".java");
    auto built = platform::runAndCapture(findJavac(), args);
    if (!built || built->exitCode != 0) {
      throw std::runtime_error("loader fakes: javac failed: " + (built ? built->output : built.error().message()));
    }
    JavaParts p;
    for (const char* cls : {"jev/fake/Installer.class", "net/fabricmc/loader/impl/launch/knot/KnotClient.class",
                            "cpw/mods/bootstraplauncher/BootstrapLauncher.class",
                            "net/minecraft/launchwrapper/Launch.class"}) {
      p.classes[cls] = readAll(*dir + "/" + cls);
    }
    (void)platform::removeTree(*dir);
    return p;
  }();
  return parts;
}

// A library JAR: a manifest, a note naming it, and `cls` when given.
std::string libraryJar(const std::string& coordinate, const std::string& cls = "") {
  std::vector<std::pair<std::string, std::string>> entries = {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"},
                                                              {"jev-fake-library.txt", coordinate}};
  if (!cls.empty()) entries.emplace_back(cls, javaParts().classes.at(cls));
  return zipBytes(entries);
}

// One library of an installer: where it lives and what it holds.
struct InstalledLibrary {
  std::string name;      // Maven coordinate
  std::string repo;      // repository base, ends in "/"
  std::string entryClass;  // class file packed into it, or ""
};

struct FakeInstaller {
  std::string url;  // where the installer is served
  std::string dir;  // version directory it writes
  ordered_json version;
  std::vector<InstalledLibrary> libraries;
  int exitCode = 0;
  std::string message;  // printed when failing
};

// Serves an installer JAR and its libraries (which a later launch may fetch
// again by their URLs).
void publishInstaller(FakeServices& fakes, FakeInstaller in) {
  std::vector<std::pair<std::string, std::string>> entries = {
      {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\nMain-Class: jev.fake.Installer\n"},
      {"jev/fake/Installer.class", javaParts().classes.at("jev/fake/Installer.class")}};
  std::string files;
  ordered_json libs = ordered_json::array();
  for (const InstalledLibrary& lib : in.libraries) {
    std::string path = mavenNameToPath(lib.name);
    std::string bytes = libraryJar(lib.name, lib.entryClass);
    std::string url = lib.repo + path;
    publishFile(fakes, url, bytes);
    libs.push_back({{"name", lib.name},
                    {"downloads",
                     {{"artifact", {{"path", path}, {"url", url}, {"sha1", sha1Of(bytes)}, {"size", bytes.size()}}}}}});
    entries.emplace_back("install/libraries/" + path, bytes);
    files += path + "\n";
  }
  in.version["libraries"] = libs;
  entries.emplace_back("install/files.txt", files);
  entries.emplace_back("install/version.json", in.version.dump(2));
  entries.emplace_back("install/install.properties", "dir=" + in.dir + "\nexit=" + std::to_string(in.exitCode) +
                                                         "\nmessage=" + in.message + "\n");
  publishFile(fakes, in.url, zipBytes(entries));
}

// The JVM arguments a modern Forge or NeoForge installer writes.
ordered_json modernJVMArgs(const std::string& securejarhandler, const std::string& asmJar) {
  return ordered_json::array(
      {"-Djava.net.preferIPv6Addresses=system", "-DlibraryDirectory=${library_directory}",
       "-DignoreList=bootstraplauncher,securejarhandler,asm,${version_name}.jar", "-p",
       "${library_directory}/" + securejarhandler + "${classpath_separator}${library_directory}/" + asmJar,
       "--add-modules", "ALL-MODULE-PATH", "--add-opens", "java.base/java.util.jar=cpw.mods.securejarhandler",
       "--add-exports", "java.base/sun.security.util=cpw.mods.securejarhandler"});
}

void addForge(FakeServices& fakes) {
  const std::string maven = "https://maven.minecraftforge.net/";
  ordered_json promos = {{"homepage", "https://files.minecraftforge.net/"},
                         {"promos",
                          {{"1.12.2-latest", "14.23.5.2860"},
                           {"1.12.2-recommended", ""},
                           {"1.20.1-latest", "47.3.0"},
                           {"1.20.1-recommended", "47.2.0"},
                           {"1.21.1-recommended", "52.0.0"}}}};
  publishFile(fakes, "https://files.minecraftforge.net/maven/net/minecraftforge/forge/promotions_slim.json",
              promos.dump(2), false);

  const std::string shj = "cpw/mods/securejarhandler/2.1.10/securejarhandler-2.1.10.jar";
  const std::string asmJar = "org/ow2/asm/asm/9.7/asm-9.7.jar";
  FakeInstaller modern;
  modern.url = "https://maven.minecraftforge.net/net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar";
  modern.dir = "1.20.1-forge-47.2.0";
  modern.version = {{"id", modern.dir},
                    {"inheritsFrom", "1.20.1"},
                    {"type", "release"},
                    {"mainClass", "cpw.mods.bootstraplauncher.BootstrapLauncher"},
                    {"arguments",
                     {{"game", {"--launchTarget", "forgeclient", "--fml.forgeVersion", "47.2.0", "--fml.mcVersion",
                                "1.20.1"}},
                      {"jvm", modernJVMArgs(shj, asmJar)}}}};
  modern.libraries = {{"cpw.mods:bootstraplauncher:1.1.2", maven, "cpw/mods/bootstraplauncher/BootstrapLauncher.class"},
                      {"cpw.mods:securejarhandler:2.1.10", maven, ""},
                      {"org.ow2.asm:asm:9.7", maven, ""},
                      {"net.minecraftforge:fmlcore:1.20.1-47.2.0", maven, ""}};
  publishInstaller(fakes, modern);

  FakeInstaller legacy;
  legacy.url =
      "https://maven.minecraftforge.net/net/minecraftforge/forge/1.12.2-14.23.5.2860/forge-1.12.2-14.23.5.2860-installer.jar";
  legacy.dir = "1.12.2-forge-14.23.5.2860-legacy";
  legacy.version = {{"id", legacy.dir},
                    {"inheritsFrom", "1.12.2"},
                    {"type", "release"},
                    {"mainClass", "net.minecraft.launchwrapper.Launch"},
                    {"minecraftArguments",
                     "--username ${auth_player_name} --version ${version_name} --gameDir ${game_directory} "
                     "--assetsDir ${assets_root} --assetIndex ${assets_index_name} --uuid ${auth_uuid} "
                     "--accessToken ${auth_access_token} --userType ${user_type} --tweakClass "
                     "net.minecraftforge.fml.common.launcher.FMLTweaker --versionType Forge"}};
  legacy.libraries = {{"net.minecraft:launchwrapper:1.12", maven, "net/minecraft/launchwrapper/Launch.class"},
                      {"net.minecraftforge:forge:1.12.2-14.23.5.2860", maven, ""}};
  publishInstaller(fakes, legacy);

  FakeInstaller failing;
  failing.url = "https://maven.minecraftforge.net/net/minecraftforge/forge/1.21.1-52.0.0/forge-1.21.1-52.0.0-installer.jar";
  failing.dir = "1.21.1-forge-52.0.0";
  failing.version = {{"id", failing.dir}, {"inheritsFrom", "1.21.1"}};
  failing.exitCode = 1;
  failing.message = "Processor failed: net.minecraftforge:binarypatcher exited with 1";
  publishInstaller(fakes, failing);
}

void addNeoForge(FakeServices& fakes) {
  const std::string maven = "https://maven.neoforged.net/releases/";
  ordered_json listing = {{"isSnapshot", false},
                          {"versions", {"20.4.80-beta", "20.4.237", "20.4.80", "21.1.9", "21.1.77", "21.1.1"}}};
  publishFile(fakes, "https://maven.neoforged.net/api/maven/versions/releases/net/neoforged/neoforge", listing.dump(),
              false);

  const std::string shj = "cpw/mods/securejarhandler/3.0.8/securejarhandler-3.0.8.jar";
  const std::string asmJar = "org/ow2/asm/asm/9.7/asm-9.7.jar";
  FakeInstaller nf;
  nf.url = "https://maven.neoforged.net/releases/net/neoforged/neoforge/21.1.77/neoforge-21.1.77-installer.jar";
  nf.dir = "neoforge-21.1.77";
  nf.version = {{"id", nf.dir},
                {"inheritsFrom", "1.21.1"},
                {"type", "release"},
                {"mainClass", "cpw.mods.bootstraplauncher.BootstrapLauncher"},
                {"arguments",
                 {{"game", {"--fml.neoForgeVersion", "21.1.77", "--fml.mcVersion", "1.21.1", "--launchTarget",
                            "forgeclient"}},
                  {"jvm", modernJVMArgs(shj, asmJar)}}}};
  nf.libraries = {{"cpw.mods:bootstraplauncher:2.0.2", maven, "cpw/mods/bootstraplauncher/BootstrapLauncher.class"},
                  {"cpw.mods:securejarhandler:3.0.8", maven, ""},
                  {"org.ow2.asm:asm:9.7", maven, ""},
                  {"net.neoforged.fancymodloader:loader:4.0.31", maven, ""}};
  publishInstaller(fakes, nf);
}

void addFabric(FakeServices& fakes, const std::vector<std::string>& gameVersions) {
  const std::string maven = "https://maven.fabricmc.net/";
  const std::vector<std::string> loaders = {"0.15.11", "0.15.10"};
  ordered_json list = ordered_json::array();
  for (const std::string& v : loaders) {
    list.push_back({{"separator", "."}, {"build", 0}, {"maven", "net.fabricmc:fabric-loader:" + v}, {"version", v},
                    {"stable", true}});
  }
  publishFile(fakes, "https://meta.fabricmc.net/v2/versions/loader", list.dump(), false);

  auto publishLibrary = [&](const std::string& coordinate, const std::string& cls) {
    publishFile(fakes, maven + mavenNameToPath(coordinate), libraryJar(coordinate, cls));
  };
  for (const std::string& v : loaders) {
    publishLibrary("net.fabricmc:fabric-loader:" + v, "net/fabricmc/loader/impl/launch/knot/KnotClient.class");
  }
  publishLibrary("org.ow2.asm:asm:9.6", "");
  publishLibrary("net.fabricmc:sponge-mixin:0.13.3+mixin.0.8.5", "");
  for (const std::string& game : gameVersions) {
    publishLibrary("net.fabricmc:intermediary:" + game, "");
    for (const std::string& loader : loaders) {
      ordered_json profile = {
          {"id", "fabric-loader-" + loader + "-" + game},
          {"inheritsFrom", game},
          {"releaseTime", "2024-05-01T00:00:00+0000"},
          {"time", "2024-05-01T00:00:00+0000"},
          {"type", "release"},
          {"mainClass", "net.fabricmc.loader.impl.launch.knot.KnotClient"},
          {"arguments",
           {{"game", ordered_json::array()},
            {"jvm", ordered_json::array({"-DFabricMcEmu= net.minecraft.client.main.Main "})}}},
          {"libraries",
           {{{"name", "org.ow2.asm:asm:9.6"}, {"url", maven}},
            {{"name", "net.fabricmc:sponge-mixin:0.13.3+mixin.0.8.5"}, {"url", maven}},
            {{"name", "net.fabricmc:intermediary:" + game}, {"url", maven}},
            {{"name", "net.fabricmc:fabric-loader:" + loader}, {"url", maven}}}}};
      publishFile(fakes, "https://meta.fabricmc.net/v2/versions/loader/" + game + "/" + loader + "/profile/json",
                  profile.dump(), false);
    }
  }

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

}  // namespace

std::string zipBytes(const std::vector<std::pair<std::string, std::string>>& entries) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &err);
  zip_t* za = out ? zip_open_from_source(out, ZIP_TRUNCATE, &err) : nullptr;
  if (!za) throw std::runtime_error("loader fakes: zip_open_from_source");
  zip_source_keep(out);
  for (const auto& [name, content] : entries) {
    zip_source_t* src = zip_source_buffer(za, content.data(), content.size(), 0);
    zip_int64_t index = src ? zip_file_add(za, name.c_str(), src, ZIP_FL_OVERWRITE) : -1;
    if (index < 0) throw std::runtime_error("loader fakes: zip_file_add");
    // A fixed time keeps the bytes (and so the SHA-1) the same on every build.
    zip_file_set_mtime(za, static_cast<zip_uint64_t>(index), 315532800, 0);
  }
  if (zip_close(za) != 0) throw std::runtime_error("loader fakes: zip_close");
  std::string bytes;
  if (zip_source_open(out) == 0) {
    char buf[65536];
    zip_int64_t n;
    while ((n = zip_source_read(out, buf, sizeof buf)) > 0) bytes.append(buf, static_cast<size_t>(n));
    zip_source_close(out);
  }
  zip_source_free(out);
  return bytes;
}

void publishFile(FakeServices& fakes, const std::string& url, const std::string& bytes, bool withSHA1) {
  auto serveAt = [&](const std::string& u) {
    const size_t hostStart = std::string("https://").size();
    size_t slash = u.find('/', hostStart);
    fakes.serve(u.substr(hostStart, slash - hostStart), u.substr(slash), bytes);
  };
  serveAt(url);
  std::vector<std::string> candidates = ToMirrors(url);
  if (candidates.size() > 1) serveAt(candidates.front());
  if (withSHA1) publishFile(fakes, url + ".sha1", sha1Of(bytes), false);
}

void addLoaderServices(FakeServices& fakes, const std::vector<std::string>& gameVersions) {
  addFabric(fakes, gameVersions);
  addForge(fakes);
  addNeoForge(fakes);
}

}  // namespace jev::test
