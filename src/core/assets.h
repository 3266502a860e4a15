// The game's assets: the index named by the version and the objects it lists,
// stored by content hash, and the by-name copies that old versions read.
#pragma once

#include <string>

#include "core/download.h"
#include "core/version.h"
#include "base/error.h"

namespace jev {

// The upstream host of asset objects ("/<first two hex digits>/<hash>").
inline constexpr const char* kAssetObjectHost = "https://resources.download.minecraft.net";

// Fetches the index (through the mirrors) to assetsDir/indexes/<id>.json byte
// for byte, then every object it names into assetsDir/objects/<xx>/<hash> as
// one batch. With a known SHA-1 the index must match it: a stored index that
// does is used as it is, and a fetched one that does not is never written.
// An id that is no plain file name is refused before anything is written.
// Objects already present with their hash are not fetched; names sharing one
// hash are one transfer. Blocks; returns the batch's error as is.
Status DownloadAssets(const AssetIndex& index, const std::string& assetsDir, const Downloader& dl, int concurrency,
                      const BatchProgressFunc& onProgress);

// Lays out the objects of the stored index by name where the game of that
// index reads them: under gameDir/resources for an index with
// "map_to_resources" (before 1.6), under assetsDir/virtual/<id> for a
// "virtual" one (1.6). A copy already there with the object's size is kept.
// Returns the folder the game's "${game_assets}" names: that one, or assetsDir
// for a modern index. Copies that fail are reported together after the rest.
Result<std::string> PlaceAssetsByName(const std::string& assetIndexID, const std::string& assetsDir,
                                      const std::string& gameDir);

}  // namespace jev
