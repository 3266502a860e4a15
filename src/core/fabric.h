// Fabric: the loader list and launch profile of the Fabric meta service, the
// Fabric API mod from the Fabric Maven repository, and the two dotted-number
// comparisons the loaders share.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "core/download.h"
#include "core/version.h"

namespace jev {

inline constexpr const char* kFabricMetaHost = "https://meta.fabricmc.net";
inline constexpr const char* kFabricMavenBase = "https://maven.fabricmc.net/";
inline constexpr const char* kQuiltMetaHost = "https://meta.quiltmc.org";

// A loader installed from a meta service's launch profile: Fabric, and Quilt
// which serves the same shapes.
struct MetaLoader {
  const char* name;      // "Fabric" / "Quilt"
  const char* host;      // the meta service
  const char* api;       // its path prefix: "/v2" / "/v3"
  const char* idPrefix;  // the profile's id: <idPrefix><loader>-<game>
};
inline constexpr MetaLoader kFabricMeta{"Fabric", kFabricMetaHost, "/v2", "fabric-loader-"};
inline constexpr MetaLoader kQuiltMeta{"Quilt", kQuiltMetaHost, "/v3", "quilt-loader-"};

struct FabricLoaderVersion {
  std::string Version;  // version
  bool Stable = false;  // stable (Fabric only)
};

// The loader versions in the service's order, through the mirrors. Blocks.
Result<std::vector<FabricLoaderVersion>> FetchMetaLoaders(const MetaLoader& meta);

// The version an install takes when none is asked for: the service's first
// (newest); for Quilt, whose list mixes in betas, the first without a
// pre-release suffix. "" for an empty list.
std::string newestMetaLoader(const MetaLoader& meta, const std::vector<FabricLoaderVersion>& list);

// The launch profile of `loaderVer` for game version `gameVer`.
std::string MetaProfileURL(const MetaLoader& meta, const std::string& gameVer, const std::string& loaderVer);

// -1, 0 or 1 comparing the leading integers of the dot-separated parts (a
// missing or non-numeric part counts as 0): 1.0 == 1.0.0, 1.10 > 1.9,
// 20.4.80-beta == 20.4.80.
int compareNumericVersion(const std::string& a, const std::string& b);

// As compareNumericVersion on the parts before the first "+", then, when both
// texts have one, on the parts after it (0.92.2+1.20.1 < 0.92.2+1.20.4).
int compareVersion(const std::string& a, const std::string& b);

// The Fabric API's maven-metadata.xml, fetched straight from the Fabric Maven
// repository with the launcher's user agent. Blocks.
Result<std::string> fetchFabricAPIMetadata();

// The newest Fabric API build for `mcVersion`: built for exactly that version,
// else for its minor line (+1.20 for 1.20.4), else naming it anywhere.
Result<std::string> GetLatestFabricAPIVersion(const std::string& mcVersion);

// The URL of the Fabric API JAR of `apiVersion`.
std::string FabricAPIURL(const std::string& apiVersion);

// Puts the newest Fabric API JAR for `mcVersion` into `modsDir`, verified
// against the SHA-1 the repository publishes beside it. Returns its path. Blocks.
Result<std::string> DownloadFabricAPI(const std::string& mcVersion, const std::string& modsDir, const Downloader& dl);

}  // namespace jev
