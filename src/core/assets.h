// The game's assets: the index named by the version and the objects it lists,
// stored by content hash.
#pragma once

#include <string>

#include "core/download.h"
#include "base/error.h"

namespace jev {

// The upstream host of asset objects ("/<first two hex digits>/<hash>").
inline constexpr const char* kAssetObjectHost = "https://resources.download.minecraft.net";

// Fetches the index (through the mirrors) to assetsDir/indexes/<id>.json byte
// for byte, then every object it names into assetsDir/objects/<xx>/<hash> as
// one batch. Objects already present with their hash are not fetched; names
// sharing one hash are one transfer. Blocks; returns the batch's error as is.
Status DownloadAssets(const std::string& assetIndexID, const std::string& assetIndexURL,
                      const std::string& assetsDir, const Downloader& dl, int concurrency,
                      const BatchProgressFunc& onProgress);

}  // namespace jev
