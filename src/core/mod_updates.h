// Newer files for a version's mods: one batched Modrinth lookup by SHA-1 for
// the version's loader and game version, and the replacement of a mod's file
// by its newer one once that has been downloaded and verified.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/error.h"
#include "core/content.h"

namespace jev {

struct ModUpdate {
  std::string file;       // the mod's file in mods/, ".disabled" included
  std::string sha1;       // of that file
  std::string projectID;  // Modrinth project
  std::string version;    // the newer file's version_number
  std::string url;        // the newer file
  std::string filename;
  std::string newSha1;
  int64_t size = 0;
};

// Modrinth's names of the loaders whose mods run under `loader` ("Quilt"
// runs Fabric mods too); none for a version without a loader.
std::vector<std::string> modrinthLoaders(const std::string& loader);

// Blocks. Hashes every mod of the version (enabled or not) and asks Modrinth
// once; a mod whose newest compatible file is another one is listed. A
// version without a loader or without mods asks nothing.
Result<std::vector<ModUpdate>> findModUpdates(const ContentPlace& place);

// [{"file", "version", "filename", "url", "sha1", "size", "projectID"}].
nlohmann::ordered_json toJSON(const std::vector<ModUpdate>& updates);

// Blocks. Downloads the newer file beside the old one (switched off when the
// old one is), checked against its SHA-1, and only then removes the old file.
// Any failure leaves the old file as it was. A file without a SHA-1 or with an
// address other than http(s) is refused: nothing unverified replaces a mod.
Status applyModUpdate(const ContentPlace& place, const ModUpdate& u,
                      const std::function<void(int64_t done, int64_t total)>& progress);

}  // namespace jev
