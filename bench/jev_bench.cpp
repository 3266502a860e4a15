// The launcher's side of the download benchmark, plus the data generator.
//
//   jev-bench gen <dir>                          writes the benchmark data (fixed seed)
//   jev-bench single <url> <dest> <sha1>         one Download (ranged for large files)
//   jev-bench batch <list> <destdir> [conc]      one DownloadBatch, default concurrency 32
//
// A batch list has one file per line: "<url> <sha1> <path under destdir>".
// Exit status 0 only when the launcher's downloader reported success.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/download.h"
#include "core/fs.h"
#include "core/hash.h"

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
  std::sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
    return a.substr(a.rfind(' ')) < b.substr(b.rfind(' '));
  });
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

int usage() {
  std::cerr << "usage: jev-bench gen <dir> | single <url> <dest> <sha1> | batch <list> <destdir> [concurrency]\n";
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
  return usage();
}
