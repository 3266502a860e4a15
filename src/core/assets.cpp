#include "core/assets.h"

#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "core/fs.h"
#include "core/http.h"
#include "base/log.h"

namespace jev {

Status DownloadAssets(const std::string& assetIndexID, const std::string& assetIndexURL,
                      const std::string& assetsDir, const Downloader& dl, int concurrency,
                      const BatchProgressFunc& onProgress) {
  Result<std::string> body = httpGet(assetIndexURL);
  if (!body) return Error::wrap("获取资源索引失败", body.error());

  std::string indexes = joinPath(assetsDir, "indexes");
  if (Status s = makeDirs(indexes); !s) return Error::wrap("创建 indexes 目录失败", s.error());
  std::string indexPath = joinPath(indexes, assetIndexID + ".json");
  if (Status s = writeFileAtomic(indexPath, *body); !s) return Error::wrap("写入 asset index 失败", s.error());
  logLine("asset index 已写入: " + indexPath);

  std::vector<std::string> hashes;
  try {
    nlohmann::json index = nlohmann::json::parse(*body);
    if (index.is_object() && index.contains("objects") && !index["objects"].is_null()) {
      for (const auto& [name, obj] : index["objects"].items()) {
        if (obj.is_object() && obj.contains("hash") && obj["hash"].is_string()) {
          hashes.push_back(obj["hash"].get<std::string>());
        }
      }
    }
  } catch (const std::exception& e) {
    return Error::wrap("解析资源索引失败", Error(e.what()));
  }

  // Several names may share one object: one task per distinct hash, so no
  // two transfers ever write the same file.
  std::vector<BatchTask> tasks;
  std::set<std::string> seen;
  for (const std::string& hash : hashes) {
    if (hash.size() < 2 || !seen.insert(hash).second) continue;
    // The hash becomes a path: anything but hex digits could climb out.
    if (hash.find_first_not_of("0123456789abcdef") != std::string::npos) continue;
    std::string prefix = hash.substr(0, 2);
    tasks.push_back(BatchTask{std::string(kAssetObjectHost) + "/" + prefix + "/" + hash,
                              {},
                              joinPath(assetsDir, "objects", prefix + "/" + hash),
                              hash,
                              hash.substr(0, 8)});
  }
  return dl.DownloadBatch(tasks, concurrency, onProgress);
}

}  // namespace jev

