/*
 * Fetches a version's asset index and the objects it lists, and lays those objects out by name for
 * older games. DownloadAssets reuses a stored index only when its SHA-1 matches; otherwise it
 * fetches and writes the index before turning each distinct, usable hash into one batch task.
 * PlaceAssetsByName reads that same stored index back from indexes/<id>.json, so it needs
 * DownloadAssets to have written it first. Both go through parseIndex and usableHash, so a hash
 * skipped by one is skipped by the other. Each object lives at objects/<first two hex
 * digits>/<hash>.
 */
#include "core/assets.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <vector>

#include "base/log.h"
#include "base/text.h"
#include "core/fs.h"
#include "core/http.h"
#include "platform/file.h"

namespace jev {
namespace {

struct IndexObject {
  std::string name, hash;
  int64_t size = -1;  // -1: not given
};

struct ParsedIndex {
  bool mapToResources = false;
  bool isVirtual = false;
  std::vector<IndexObject> objects;
};

// A text that parses but is not a JSON object, or has no "objects" object, gives an index with no
// objects rather than an error. Only a parse exception is an error. Flags count only when they are
// literally true, so "virtual": "yes" reads as false. Entries without a string hash are dropped,
// and a size that is not an integer stays -1.
Result<ParsedIndex> parseIndex(const std::string& text) {
  ParsedIndex out;
  try {
    nlohmann::json index = nlohmann::json::parse(text);
    if (!index.is_object()) return out;
    out.mapToResources = index.value("map_to_resources", nlohmann::json(false)) == true;
    out.isVirtual = index.value("virtual", nlohmann::json(false)) == true;
    if (!index.contains("objects") || !index["objects"].is_object()) return out;
    for (const auto& [name, obj] : index["objects"].items()) {
      if (!obj.is_object() || !obj.contains("hash") || !obj["hash"].is_string()) continue;
      IndexObject o{name, obj["hash"].get<std::string>()};
      if (obj.contains("size") && obj["size"].is_number_integer()) o.size = obj["size"].get<int64_t>();
      out.objects.push_back(std::move(o));
    }
  } catch (const std::exception& e) {
    return Error(e.what());
  }
  return out;
}

// A hash that can name a file under objects/: hex digits only.
bool usableHash(const std::string& hash) {
  // Only lowercase hex is accepted, and the two-character minimum keeps the substr(0, 2) in
  // objectPath and DownloadAssets in range. For example, "0a1b..." maps to objects/0a/0a1b....
  return hash.size() >= 2 && hash.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::string objectPath(const std::string& assetsDir, const std::string& hash) {
  return joinPath(assetsDir, "objects", hash.substr(0, 2) + "/" + hash);
}

std::string indexPath(const std::string& assetsDir, const std::string& id) {
  return joinPath(assetsDir, "indexes", id + ".json");
}

// The stored index when it has `sha1`.
std::optional<std::string> verifiedStoredIndex(const std::string& path, const std::string& sha1) {
  // Without a known SHA-1, a stored index is never reused, so the index is fetched again each
  // time.
  if (sha1.empty()) return std::nullopt;
  auto match = fileSHA1Match(path, sha1);
  if (!match || !*match) return std::nullopt;
  Result<std::string> text = readFile(path);
  if (!text) return std::nullopt;
  return std::move(*text);
}

// Copies `from` to `to` unless `to` already has `size` bytes (`size` < 0:
// the source's size).
Status copyIfNeeded(const std::string& from, const std::string& to, int64_t size) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // A negative size, as parseIndex gives for an entry without one, falls back to the source file's
  // size on disk.
  if (size < 0) {
    size = static_cast<int64_t>(fs::file_size(toPath(from), ec));
    if (ec) return Error(from + ": " + ec.message());
  }
  // A missing destination sets ec, so the copy goes ahead. Only the size is compared, so a
  // same-sized file with other content is kept.
  auto have = fs::file_size(toPath(to), ec);
  if (!ec && static_cast<int64_t>(have) == size) return {};
  auto src = platform::openFile(from, platform::OpenMode::Read);
  if (!src) return src.error();
  if (Status s = makeDirs(dirName(to)); !s) return s;
  auto dst = platform::openFile(to, platform::OpenMode::ReadWriteFresh);
  if (!dst) return dst.error();
  std::vector<char> buf(256 * 1024);
  for (;;) {
    auto n = src->read(buf.data(), buf.size());
    if (!n) return n.error();
    if (*n == 0) break;
    if (Status s = dst->writeAll(buf.data(), *n); !s) return s;
  }
  // The result of close is returned, so a failure while flushing the copy is reported rather than
  // lost.
  return dst->close();
}

}  // namespace

Status DownloadAssets(const AssetIndex& index, const std::string& assetsDir, const Downloader& dl, int concurrency,
                      const BatchProgressFunc& onProgress) {
  if (Status s = checkFileNameID(index.ID); !s) return Error::wrap("资源索引 id 不可用", s.error());
  const std::string path = indexPath(assetsDir, index.ID);
  std::string body;
  // The index is written byte for byte as fetched, so a later SHA-1 check against the stored file
  // can match.
  if (auto stored = verifiedStoredIndex(path, index.SHA1)) {
    body = std::move(*stored);
  } else {
    Result<std::string> fetched = httpGet(index.URL, index.SHA1);
    if (!fetched) return Error::wrap("获取资源索引失败", fetched.error());
    body = std::move(*fetched);
    if (Status s = makeDirs(dirName(path)); !s) return Error::wrap("创建 indexes 目录失败", s.error());
    if (Status s = writeFileAtomic(path, body); !s) return Error::wrap("写入 asset index 失败", s.error());
    logLine("asset index 已写入: " + path);
  }

  Result<ParsedIndex> parsed = parseIndex(body);
  if (!parsed) return Error::wrap("解析资源索引失败", parsed.error());

  // Several names may share one object: one task per distinct hash, so no
  // two transfers ever write the same file.
  std::vector<BatchTask> tasks;
  std::set<std::string> seen;
  for (const IndexObject& o : parsed->objects) {
    // The hash becomes a path: anything but hex digits could climb out.
    if (!usableHash(o.hash) || !seen.insert(o.hash).second) continue;
    std::string prefix = o.hash.substr(0, 2);
    // A task holds the upstream URL built from the prefix and hash, the objects/ path, the hash,
    // its first eight characters, and the size from the index (-1 when not given).
    tasks.push_back(BatchTask{std::string(kAssetObjectHost) + "/" + prefix + "/" + o.hash,
                              {},
                              objectPath(assetsDir, o.hash),
                              o.hash,
                              o.hash.substr(0, 8),
                              o.size});
  }
  return dl.DownloadBatch(tasks, concurrency, onProgress);
}

Result<std::string> PlaceAssetsByName(const std::string& assetIndexID, const std::string& assetsDir,
                                      const std::string& gameDir) {
  if (Status s = checkFileNameID(assetIndexID); !s) return Error::wrap("资源索引 id 不可用", s.error());
  Result<std::string> text = readFile(indexPath(assetsDir, assetIndexID));
  if (!text) return Error::wrap("读取资源索引失败", text.error());
  Result<ParsedIndex> parsed = parseIndex(*text);
  if (!parsed) return Error::wrap("解析资源索引失败", parsed.error());

  std::string base;
  // map_to_resources is checked before virtual, so an index with both flags goes to
  // gameDir/resources.
  if (parsed->mapToResources) {
    base = joinPath(gameDir, "resources");
  } else if (parsed->isVirtual) {
    base = joinPath(assetsDir, "virtual", assetIndexID);
  } else {
    // For a modern index, nothing is copied and the objects folder root is returned.
    return assetsDir;
  }
  int failed = 0;
  std::optional<Error> first;
  // A failed copy does not stop the loop. Only the first error is kept as detail, and the others
  // only add to the count. For example, three failures give one error with the count 3 wrapping
  // the first object's error.
  for (const IndexObject& o : parsed->objects) {
    // Names come from a downloaded document: none may leave the folder.
    if (!usableHash(o.hash) || !staysInside(o.name)) continue;
    if (Status s = copyIfNeeded(objectPath(assetsDir, o.hash), joinPath(base, o.name), o.size); !s) {
      ++failed;
      if (!first) first = Error::wrap(o.name, s.error());
    }
  }
  if (first) return Error::wrap(strfmt("%d 个资源文件未能按名称放置", failed), *first);
  logLine(strfmt("资源文件已按名称放置: %s", base.c_str()));
  return base;
}

}  // namespace jev
