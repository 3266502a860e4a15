// A Java for the Windows tests (built as bin\java.exe and bin\javaw.exe of a
// Java home whose "release" file names its version). It answers -version as
// that Java does, and instead of running anything it does what the Linux
// suites' Java programs do, from the same test data:
//   -jar <installer>.jar --installClient DIR
//       as tests/fakes/loaders/Installer.java: writes the version directory
//       and libraries packed under install/ in the JAR;
//   [options] -cp <classpath> <main class> [arguments]
//       as tests/support/fake_game/Main.java: writes fake-game-output.txt
//       into the working directory (and fake-loader-entry.txt for a loader's
//       entry class), plays on while fake-game-hold is there, then exits
//       with the code in fake-game-exit, if any.
// Beyond the fake game's lines it records the raw command line ("cmdline")
// and every environment variable ("env").
#include <windows.h>
#include <shellapi.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/whole_file.h"

namespace fs = std::filesystem;
using jev::test::readWholeFile;

namespace {

// The first call measures the UTF-8 size and the second fills the buffer. An explicit length is
// used, so no terminator is added. Empty input returns before either call.
std::string narrow(const std::wstring& w) {
  if (w.empty()) return "";
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

// The bytes are read as UTF-8. On Windows, a plain std::string given to fs::path would be read in
// the ANSI code page instead.
fs::path u8path(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }
std::string u8string(const fs::path& p) {
  std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

// Written whole under a temporary name and renamed into place, so a test
// never reads half a file.
void writeWhole(const fs::path& path, const std::string& data) {
  // The temporary file sits beside the target, so the rename stays within one directory.
  fs::path tmp = path;
  tmp += ".tmp";
  std::ofstream(tmp, std::ios::binary) << data;
  fs::rename(tmp, path);
}

// Index 0 is the program name and is skipped. The array from CommandLineToArgvW is freed with
// LocalFree.
std::vector<std::string> arguments() {
  int n = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &n);
  std::vector<std::string> args;
  for (int i = 1; i < n; ++i) args.push_back(narrow(argv[i]));
  LocalFree(argv);
  return args;
}

// The buffer is sized for the longest extended path. It is cut to the length GetModuleFileNameW
// reports.
fs::path selfPath() {
  std::wstring buf(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  buf.resize(n);
  return fs::path(buf);
}

// JAVA_VERSION="17.0.8" in <home>\release.
std::string javaVersion(const fs::path& home) {
  // The home is passed in by main as the grandparent of the exe (bin\java.exe gives the home). A
  // missing release file or key falls back to "17.0.8".
  std::string release = readWholeFile(home / "release");
  const std::string key = "JAVA_VERSION=\"";
  size_t at = release.find(key);
  if (at == std::string::npos) return "17.0.8";
  at += key.size();
  // Takes the text up to the next quote, e.g. 17.0.8 from JAVA_VERSION="17.0.8".
  return release.substr(at, release.find('"', at) - at);
}

// atoi stops at the first dot, so "17.0.8" gives 17 and "1.8.0_382" gives 1.
int featureOf(const std::string& version) { return std::atoi(version.c_str()); }

void printVersion(const std::string& version) {
  // Written to stderr, where Java prints its -version output.
  std::fprintf(stderr,
               "openjdk version \"%s\" 2023-07-18\n"
               "OpenJDK Runtime Environment Temurin-%s+7 (build %s+7)\n"
               "OpenJDK 64-Bit Server VM Temurin-%s+7 (build %s+7, mixed mode, sharing)\n",
               version.c_str(), version.c_str(), version.c_str(), version.c_str(), version.c_str());
}

// The bytes of the JAR entry `name` into `out`; false when it is not there.
bool jarEntry(zip_t* jar, const std::string& name, std::string& out) {
  // The size comes from zip_stat. The read counts as good only when exactly that many bytes
  // arrive.
  zip_stat_t st;
  if (zip_stat(jar, name.c_str(), 0, &st) != 0) return false;
  zip_file_t* f = zip_fopen(jar, name.c_str(), 0);
  if (!f) return false;
  out.assign(static_cast<size_t>(st.size), '\0');
  zip_int64_t n = zip_fread(f, out.data(), st.size);
  zip_fclose(f);
  return n == static_cast<zip_int64_t>(st.size);
}

// Parses key=value lines. CR is dropped, and blank lines, '#' lines and lines without '=' are
// skipped. "a=b=c" gives key a with value "b=c", and a repeated key keeps its last value.
std::map<std::string, std::string> properties(const std::string& text) {
  std::map<std::string, std::string> p;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t eq = line.find('=');
    if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
    p[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return p;
}

int install(const std::string& jarPath, const std::vector<std::string>& rest, int feature) {
  // Anything other than exactly "--installClient DIR" prints usage and exits with 2.
  if (rest.size() != 2 || rest[0] != "--installClient") {
    std::printf("usage: --installClient DIR\n");
    return 2;
  }
  fs::path root = u8path(rest[1]);
  int err = 0;
  zip_t* jar = zip_open(jarPath.c_str(), ZIP_RDONLY, &err);
  std::string text;
  if (!jar || !jarEntry(jar, "install/install.properties", text)) {
    std::fprintf(stderr, "Error: Invalid or corrupt jarfile %s\n", jarPath.c_str());
    return 1;
  }
  auto p = properties(text);
  const std::string dir = p["dir"];
  std::printf("Installing client %s into %s\n", dir.c_str(), rest[1].c_str());
  // Each run is appended as "dir<TAB>feature", so tests can count runs and see which Java feature
  // ran them.
  std::ofstream(root / "fake-installer-runs.txt", std::ios::binary | std::ios::app) << dir << "\t" << feature << "\n";
  // Tests that need a stuck installer create this file beforehand.
  if (fs::exists(root / "fake-installer-hangs")) Sleep(INFINITE);
  int exit = p.count("exit") ? std::atoi(p["exit"].c_str()) : 0;
  bool late = p["late"] == "true";
  std::string message = p.count("message") ? p["message"] : "failed";
  // Without "late", a nonzero exit fails before any file is written. With late=true, files are
  // written first and the failure comes at the end.
  if (exit != 0 && !late) {
    std::printf("%s\n", message.c_str());
    return exit;
  }
  if (!fs::is_regular_file(root / "launcher_profiles.json")) {
    std::printf("There is no minecraft launcher profile in %s\n", rest[1].c_str());
    return 1;
  }
  std::string files;
  // A missing files.txt leaves the list empty, so no libraries are copied.
  jarEntry(jar, "install/files.txt", files);
  std::istringstream list(files);
  for (std::string rel; std::getline(list, rel);) {
    if (rel.empty()) continue;
    std::string bytes;
    if (!jarEntry(jar, "install/libraries/" + rel, bytes)) {
      std::fprintf(stderr, "missing install/libraries/%s\n", rel.c_str());
      return 1;
    }
    fs::path dest = root / "libraries" / u8path(rel);
    fs::create_directories(dest.parent_path());
    std::ofstream(dest, std::ios::binary) << bytes;
    std::printf("  library %s\n", rel.c_str());
  }
  fs::path versionDir = root / "versions" / u8path(dir);
  fs::create_directories(versionDir);
  std::string json;
  // A missing version.json still leaves an empty JSON file in the version directory.
  jarEntry(jar, "install/version.json", json);
  std::ofstream(versionDir / u8path(dir + ".json"), std::ios::binary) << json;
  zip_close(jar);
  if (exit != 0) {
    std::printf("%s\n", message.c_str());
    return exit;
  }
  std::printf("Successfully installed client into launcher.\n");
  return 0;
}

// Options that take the next argument as their value.
bool takesValue(const std::string& a) {
  // Options whose value is the next argument, so the scan in runGame does not mistake the value
  // for the main class.
  static const char* const names[] = {"-cp",           "-classpath",  "--class-path",  "-p",         "--module-path",
                                      "--add-modules", "--add-opens", "--add-exports", "--add-reads"};
  return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return a == n; });
}

bool isClassPathOption(const std::string& a) { return a == "-cp" || a == "-classpath" || a == "--class-path"; }

void line(std::string& out, const std::string& key, const std::string& value) { out += key + "\t" + value + "\n"; }

// Leading dash arguments are options, and the first non-dash one is the main class. For example,
// -Xmx2G -cp a;b Main --x records jvm -Xmx2G, classpath a;b, main Main and arg --x. Each line is
// key TAB value.
int runGame(const std::vector<std::string>& args, const fs::path& self) {
  std::string out;
  std::string classpath, libraryPath;
  size_t i = 0;
  std::vector<std::string> jvm;
  for (; i < args.size() && args[i].rfind("-", 0) == 0; ++i) {
    // A value-taking option that comes last has no value. It falls through and is recorded alone.
    if (takesValue(args[i]) && i + 1 < args.size()) {
      if (isClassPathOption(args[i])) {
        classpath = args[++i];
        continue;
      }
      // Other value-taking options are recorded as "option=value" on one line.
      jvm.push_back(args[i] + "=" + args[i + 1]);
      ++i;
      continue;
    }
    const std::string lib = "-Djava.library.path=";
    if (args[i].rfind(lib, 0) == 0) libraryPath = args[i].substr(lib.size());
    jvm.push_back(args[i]);
  }
  if (i >= args.size()) {
    std::fprintf(stderr, "Error: no main class given\n");
    return 1;
  }
  const std::string game = "net.minecraft.client.main.Main";
  std::string mainClass = args[i++];
  static const char* const loaderEntries[] = {
      "net.fabricmc.loader.impl.launch.knot.KnotClient", "org.quiltmc.loader.impl.launch.knot.KnotClient",
      "cpw.mods.bootstraplauncher.BootstrapLauncher", "net.minecraft.launchwrapper.Launch"};
  // A loader's entry class is noted in its own file and then reported as the game's main class, as
  // if the loader had handed over.
  if (std::any_of(std::begin(loaderEntries), std::end(loaderEntries), [&](const char* e) { return mainClass == e; })) {
    writeWhole("fake-loader-entry.txt", mainClass);
    mainClass = game;
  }

  for (const auto& a : jvm) line(out, "jvm", a);
  line(out, "classpath", classpath);
  line(out, "main", mainClass);
  for (; i < args.size(); ++i) line(out, "arg", args[i]);
  line(out, "library.path", libraryPath);
  std::vector<std::string> natives;
  std::error_code ec;
  // The error_code form keeps a missing or empty library path from throwing. Sorting keeps the
  // native lines in a stable order.
  for (const auto& e : fs::directory_iterator(u8path(libraryPath), ec))
    natives.push_back(u8string(e.path().filename()));
  std::sort(natives.begin(), natives.end());
  for (const auto& n : natives) line(out, "native", n);
  line(out, "cwd", u8string(fs::current_path()));
  line(out, "runtime", u8string(self));
  line(out, "cmdline", narrow(GetCommandLineW()));
  // The environment block is a run of NUL-terminated strings that ends with an empty one.
  if (LPWCH env = GetEnvironmentStringsW()) {
    for (LPWCH v = env; *v; v += wcslen(v) + 1)
      if (*v != L'=') line(out, "env", narrow(v));  // "=C:=C:\..." are the drives' directories
    FreeEnvironmentStringsW(env);
  }
  writeWhole("fake-game-output.txt", out);

  // The game stays running while the hold file exists, checking every 50 ms, so tests can watch a
  // live game.
  if (fs::exists("fake-game-hold")) {
    std::printf("Fake game: playing in %s\n", libraryPath.c_str());
    std::fflush(stdout);
    while (fs::exists("fake-game-hold")) Sleep(50);
    std::printf("Fake game: stopping\n");
    std::fflush(stdout);
  }
  // With no exit file the game ends with 0 and prints nothing more. With a print file, its text
  // goes to logs/latest.log and stderr before exiting with the code.
  if (!fs::exists("fake-game-exit")) return 0;
  int code = std::atoi(readWholeFile("fake-game-exit").c_str());
  if (fs::exists("fake-game-print")) {
    std::string lines = readWholeFile("fake-game-print");
    fs::create_directories("logs");
    std::ofstream(fs::path("logs") / "latest.log", std::ios::binary) << lines;
    std::fputs(lines.c_str(), stderr);
    return code;
  }
  std::printf("Fake game: loading the world\n");
  std::fflush(stdout);
  std::fprintf(stderr,
               "Exception in thread \"main\" java.lang.IllegalStateException: \xe4\xb8\x96\xe7\x95\x8c\xe5\x8a\xa0"
               "\xe8\xbd\xbd\xe5\xa4\xb1\xe8\xb4\xa5\n\tat net.minecraft.client.main.Main.main(Main.java:1)\n");
  return code;
}

}  // namespace

// Only leading dash arguments are checked for -version and -jar. A -jar followed by an argument
// becomes an install run, which gets the arguments after the JAR path.
int main() {
  std::vector<std::string> args = arguments();
  fs::path self = selfPath();
  std::string version = javaVersion(self.parent_path().parent_path());
  for (size_t i = 0; i < args.size() && args[i].rfind("-", 0) == 0; ++i) {
    if (args[i] == "-version") {
      printVersion(version);
      return 0;
    }
    if (args[i] == "-jar" && i + 1 < args.size())
      return install(args[i + 1], std::vector<std::string>(args.begin() + i + 2, args.end()), featureOf(version));
  }
  // Everything else is treated as a game launch.
  return runGame(args, self);
}
