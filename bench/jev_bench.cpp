// The launcher's side of the download benchmark, plus the data generator.
//
//   jev-bench gen <dir>                          writes the benchmark data (fixed seed)
//   jev-bench single <url> <dest> <sha1>         one Download (ranged for large files)
//   jev-bench batch <list> <destdir> [conc]      one DownloadBatch, default concurrency 32
//   jev-bench world <dir> <version.json>         a world for a full install (after gen)
//   jev-bench install <dir> <gamedir>            the launcher's start of that world, install only
//   jev-bench targets <gamedir>                  200 mod saves into isolated versions, 500 installed
//
// A batch list has one file per line: "<url> <sha1> <path under destdir> [size]".
// Exit status 0 only when the launcher's downloader reported success.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/download.h"
#include "core/fs.h"
#include "core/hash.h"
#include "core/libraries.h"
#include "core/resource.h"
#include "core/start_game.h"

namespace {

using namespace jev;

// --- data generation ---------------------------------------------------------

struct SplitMix64 {
  uint64_t s;
  uint64_t next() {
    uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Uniform in [lo, hi].
  int64_t between(int64_t lo, int64_t hi) { return lo + static_cast<int64_t>(next() % uint64_t(hi - lo + 1)); }
  // Log-uniform in [lo, hi]: most values near lo, like the game's small assets.
  int64_t logBetween(int64_t lo, int64_t hi) {
    double u = double(next() >> 11) / double(1ULL << 53);
    return static_cast<int64_t>(double(lo) * std::pow(double(hi) / double(lo), u));
  }
};

// Writes `size` pseudo-random bytes drawn from `seed` to `path`; returns their SHA-1.
std::string writeRandomFile(const std::string& path, int64_t size, uint64_t seed) {
  SplitMix64 rng{seed};
  std::vector<uint64_t> buf(1 << 15);  // 256 KiB
  Sha1 hash;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::perror(path.c_str());
    std::exit(1);
  }
  int64_t left = size;
  while (left > 0) {
    for (auto& w : buf) w = rng.next();
    size_t n = static_cast<size_t>(std::min<int64_t>(left, int64_t(buf.size() * 8)));
    hash.update(buf.data(), n);
    if (std::fwrite(buf.data(), 1, n, f) != n) {
      std::perror(path.c_str());
      std::exit(1);
    }
    left -= static_cast<int64_t>(n);
  }
  std::fclose(f);
  return hash.hex();
}

// <dir>/www/big.bin (100 MiB) and <dir>/www/objects/<xx>/<sha1> (3,800 files
// shaped like the game's asset objects), with <dir>/big.sha1 and
// <dir>/files.list ("<sha1> <size> <path under www>", sorted by path).
int generate(const std::string& dir) {
  std::string www = joinPath(dir, "www");
  if (Status s = makeDirs(joinPath(www, "objects")); !s) {
    std::cerr << s.error().message() << "\n";
    return 1;
  }
  std::string bigSha = writeRandomFile(joinPath(www, "big.bin"), 100 * 1048576LL, 1);
  if (Status s = writeFileAtomic(joinPath(dir, "big.sha1"), bigSha + "\n"); !s) {
    std::cerr << s.error().message() << "\n";
    return 1;
  }

  // Sizes: many small (1-50 KB), a band of medium (50 KB-1 MB), some large (1-5 MB).
  constexpr int kSmall = 3465, kMedium = 150, kLarge = 185;
  SplitMix64 rng{20240607};
  std::vector<int64_t> sizes;
  for (int i = 0; i < kSmall; i++) sizes.push_back(rng.logBetween(1000, 50000));
  for (int i = 0; i < kMedium; i++) sizes.push_back(rng.logBetween(50000, 1000000));
  for (int i = 0; i < kLarge; i++) sizes.push_back(rng.between(1000000, 5000000));

  std::vector<std::string> lines;
  int64_t total = 0;
  for (size_t i = 0; i < sizes.size(); i++) {
    std::string tmp = joinPath(www, "objects/new.tmp");
    std::string sha = writeRandomFile(tmp, sizes[i], 1000 + i);
    std::string rel = "objects/" + sha.substr(0, 2) + "/" + sha;
    if (Status s = makeDirs(joinPath(www, "objects/" + sha.substr(0, 2))); !s) {
      std::cerr << s.error().message() << "\n";
      return 1;
    }
    if (std::rename(tmp.c_str(), joinPath(www, rel).c_str()) != 0) {
      std::perror("rename");
      return 1;
    }
    lines.push_back(sha + " " + std::to_string(sizes[i]) + " " + rel);
    total += sizes[i];
  }
  std::sort(lines.begin(), lines.end(),
            [](const std::string& a, const std::string& b) { return a.substr(a.rfind(' ')) < b.substr(b.rfind(' ')); });
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  if (Status s = writeFileAtomic(joinPath(dir, "files.list"), out); !s) {
    std::cerr << s.error().message() << "\n";
    return 1;
  }
  std::printf("generated %zu files, %lld bytes, plus big.bin (104857600 bytes)\n", sizes.size(),
              static_cast<long long>(total));
  return 0;
}

// --- the launcher's downloader -------------------------------------------------

int single(const std::string& url, const std::string& dest, const std::string& sha1) {
  Downloader d = NewDownloader();
  Status s = d.Download(url, dest, sha1);
  if (!s) {
    std::cerr << s.error().message() << "\n";
    return 1;
  }
  return 0;
}

int batch(const std::string& list, const std::string& destDir, int concurrency) {
  std::ifstream in(list);
  if (!in) {
    std::cerr << "cannot read " << list << "\n";
    return 1;
  }
  std::vector<BatchTask> tasks;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    BatchTask t;
    std::string rel;
    if (!(fields >> t.URL >> t.SHA1 >> rel)) continue;
    if (!(fields >> t.Size)) t.Size = -1;
    t.Dest = joinPath(destDir, rel);
    t.Name = baseName(rel);
    tasks.push_back(std::move(t));
  }
  Downloader d = NewDownloader();
  std::atomic<int> calls{0};
  Status s = d.DownloadBatch(tasks, concurrency, [&](int, int, const std::string&) { calls++; });
  if (!s) {
    std::cerr << s.error().message() << "\n";
    return 1;
  }
  if (calls != static_cast<int>(tasks.size())) {
    std::cerr << "progress calls " << calls << " for " << tasks.size() << " tasks\n";
    return 1;
  }
  return 0;
}

// --- a full install --------------------------------------------------------------

// Where https://<host>/<path> is served from: <dir>/hosts/<host>/<path>.
std::string servedPath(const std::string& dir, const std::string& url) {
  const std::string scheme = "https://";
  if (url.compare(0, scheme.size(), scheme) != 0) {
    std::cerr << "not an https URL: " << url << "\n";
    std::exit(1);
  }
  return joinPath(dir, "hosts", url.substr(scheme.size()));
}

// What the world serves: URL → "<sha1> <size>".
std::map<std::string, std::string> published;

// Random bytes of `size` at `url`'s place; their SHA-1.
std::string publishRandom(const std::string& dir, const std::string& url, int64_t size, uint64_t seed) {
  std::string path = servedPath(dir, url);
  if (Status s = makeDirs(dirName(path)); !s) {
    std::cerr << s.error().message() << "\n";
    std::exit(1);
  }
  std::string sha = writeRandomFile(path, size, seed);
  published[url] = sha + " " + std::to_string(size);
  return sha;
}

std::string publishText(const std::string& dir, const std::string& url, const std::string& text) {
  std::string path = servedPath(dir, url);
  if (Status s = makeDirs(dirName(path)); !s) {
    std::cerr << s.error().message() << "\n";
    std::exit(1);
  }
  if (Status s = writeFileAtomic(path, text); !s) {
    std::cerr << s.error().message() << "\n";
    std::exit(1);
  }
  Sha1 h;
  h.update(text.data(), text.size());
  std::string sha = h.hex();
  published[url] = sha + " " + std::to_string(text.size());
  return sha;
}

// A served world for one real version document: its client JAR and
// libraries as random files of their real sizes, its asset index naming the
// objects of `gen` (which the asset host serves from www/objects), every
// sha1 and size recomputed. Writes <dir>/install.entry ("<url> <sha1>") and
// <dir>/install.list, every file an install of it fetches on this system
// ("<url> <sha1> <size> <path under the game directory>").
int world(const std::string& dir, const std::string& versionFile) {
  using nlohmann::ordered_json;
  Result<std::string> text = readFile(versionFile);
  if (!text) {
    std::cerr << text.error().message() << "\n";
    return 1;
  }
  ordered_json d = ordered_json::parse(*text);
  uint64_t seed = 5000;

  auto& client = d["downloads"]["client"];
  client["sha1"] = publishRandom(dir, client["url"], client["size"].get<int64_t>(), seed++);
  for (auto& lib : d["libraries"]) {
    if (!lib.contains("downloads") || !lib["downloads"].contains("artifact")) continue;
    auto& a = lib["downloads"]["artifact"];
    a["sha1"] = publishRandom(dir, a["url"], a["size"].get<int64_t>(), seed++);
  }
  if (d.contains("logging")) {
    auto& f = d["logging"]["client"]["file"];
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Configuration status=\"WARN\"/>\n";
    f["sha1"] = publishText(dir, f["url"], xml);
    f["size"] = xml.size();
  }

  std::ifstream list(joinPath(dir, "files.list"));
  ordered_json objects = ordered_json::object();
  int64_t total = 0;
  std::string line, files;
  for (int i = 0; std::getline(list, line); i++) {
    std::istringstream fields(line);
    std::string sha, rel;
    int64_t size = 0;
    if (!(fields >> sha >> size >> rel)) continue;
    objects["minecraft/bench/" + std::to_string(i)] = {{"hash", sha}, {"size", size}};
    total += size;
    std::string sub = sha.substr(0, 2) + "/" + sha;
    files += "https://resources.download.minecraft.net/" + sub + " " + sha + " " + std::to_string(size) +
             " assets/objects/" + sub + "\n";
  }
  if (objects.empty()) {
    std::cerr << "no objects: run gen first\n";
    return 1;
  }
  std::string index = ordered_json{{"objects", objects}}.dump();
  auto& ai = d["assetIndex"];
  ai["sha1"] = publishText(dir, ai["url"], index);
  ai["size"] = index.size();
  ai["totalSize"] = total;

  const std::string id = d["id"].get<std::string>();
  std::string versionURL = "https://piston-meta.mojang.com/v1/packages/bench/" + id + ".json";
  std::string versionSha = publishText(dir, versionURL, d.dump(2));
  if (Status s = writeFileAtomic(joinPath(dir, "install.entry"), versionURL + " " + versionSha + "\n"); !s) {
    std::cerr << s.error().message() << "\n";
    return 1;
  }

  auto listed = [&](const std::string& url, const std::string& rel) {
    files += url + " " + published.at(url) + " " + rel + "\n";
  };
  listed(versionURL, "versions/" + id + "/" + id + ".json");
  listed(client["url"], "versions/" + id + "/" + id + ".jar");
  listed(ai["url"], "assets/indexes/" + ai["id"].get<std::string>() + ".json");
  if (d.contains("logging")) {
    auto& f = d["logging"]["client"]["file"];
    listed(f["url"], "assets/log_configs/" + f["id"].get<std::string>());
  }
  Result<VersionDetail> detail = decodeVersionDetail(d.dump());
  if (!detail) {
    std::cerr << detail.error().message() << "\n";
    return 1;
  }
  std::set<std::string> seen;
  for (const BatchTask& t : planLibraries(detail->Libraries, "", "libraries").tasks) {
    if (seen.insert(t.Dest).second) listed(t.URL, t.Dest);
  }
  if (Status s = writeFileAtomic(joinPath(dir, "install.list"), files); !s) {
    std::cerr << s.error().message() << "\n";
    return 1;
  }
  std::printf("world for %s: %zu asset objects, %lld bytes of assets\n", d["id"].get<std::string>().c_str(),
              objects.size(), static_cast<long long>(total));
  return 0;
}

// Lines for the player go to standard error; nothing is shown.
class PlainReport : public StartReport {
 public:
  void log(std::string_view line) override { std::cerr << line << "\n"; }
  void status(std::string_view) override {}
  void progress(int, std::string_view) override {}
};

// The launcher's whole start of the world's version, install only, with the
// runtime given (no Java stage), from the upstream hosts.
int install(const std::string& dir, const std::string& gameDir) {
  std::ifstream entryFile(joinPath(dir, "install.entry"));
  StartRequest request;
  if (!(entryFile >> request.version.URL >> request.version.SHA1)) {
    std::cerr << "no install.entry: run world first\n";
    return 1;
  }
  std::string file = request.version.URL.substr(request.version.URL.rfind('/') + 1);
  request.version.ID = file.substr(0, file.size() - 5);
  request.config.Version = request.version.ID;
  request.config.Loader = "Vanilla";
  request.config.GameDir = gameDir;
  request.config.InstallOnly = true;
  request.config.JavaPath = "/usr/bin/java";
  request.mirror = "official";
  PlainReport report;
  Result<std::string> s = StartGame(request, report);
  if (!s) {
    std::cerr << s.error().message() << "\n";
    return 1;
  }
  return 0;
}

// Where 200 mod downloads land with 500 versions installed and isolation on,
// each saved there: the part of a resource download that grows with the
// number of installed versions. The versions are written once.
int targets(const std::string& gameDir) {
  constexpr int kVersions = 500, kDownloads = 200;
  for (int i = 0; i < kVersions; ++i) {
    std::string id = "1.20.1-bench-" + std::to_string(i);
    std::string path = joinPath(gameDir, "versions", id) + "/" + id + ".json";
    if (isRegularFile(path)) continue;
    nlohmann::ordered_json v = {{"id", id},
                                {"inheritsFrom", "1.20.1"},
                                {"type", "release"},
                                {"mainClass", "net.fabricmc.loader.impl.launch.knot.KnotClient"},
                                {"libraries", {{{"name", "net.fabricmc:fabric-loader:0.16.10"}}}}};
    if (!makeDirs(dirName(path)) || !writeFileAtomic(path, v.dump())) return 1;
  }
  for (int i = 0; i < kDownloads; ++i) {
    std::string id = "1.20.1-bench-" + std::to_string((i * 7) % kVersions);
    std::string dir = resourceTargetDir(gameDir, "mod", id, true);
    if (!makeDirs(dir) || !writeFileAtomic(joinPath(dir, "mod-" + std::to_string(i) + ".jar"), "jar")) return 1;
  }
  return 0;
}

int usage() {
  std::cerr << "usage: jev-bench gen <dir> | single <url> <dest> <sha1> | batch <list> <destdir> [concurrency]"
               " | world <dir> <version.json> | install <dir> <gamedir> | targets <gamedir>\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "gen") return generate(args[1]);
  if (args.size() == 4 && args[0] == "single") return single(args[1], args[2], args[3]);
  if ((args.size() == 3 || args.size() == 4) && args[0] == "batch") {
    return batch(args[1], args[2], args.size() == 4 ? std::atoi(args[3].c_str()) : 32);
  }
  if (args.size() == 3 && args[0] == "world") return world(args[1], args[2]);
  if (args.size() == 3 && args[0] == "install") return install(args[1], args[2]);
  if (args.size() == 2 && args[0] == "targets") return targets(args[1]);
  return usage();
}
