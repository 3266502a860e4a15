// The versions present in a game directory, whatever installed them.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "core/version.h"

namespace jev {

struct InstalledVersion {
  std::string ID;           // id: the version's directory name
  std::string Type;         // type of its JSON, or empty
  std::string ReleaseTime;  // releaseTime of its JSON, or empty
  std::string Loader;       // "NeoForge", "Fabric", "Quilt", "Forge" or "Vanilla"
  bool operator==(const InstalledVersion&) const = default;
};

// Lists gameDir/versions (gameDir made absolute against the working
// directory): every directory holding a readable, decodable <name>/<name>.json,
// newest release time first, undated last. A missing versions directory gives
// a present empty list, a directory that yields nothing an absent one (the
// page is answered "[]" and null); any other listing failure is an error.
Result<Nullable<std::vector<InstalledVersion>>> ListInstalledVersions(const std::string& gameDir);

// The loader named by a version's id or main class, in any letter case.
std::string detectLoader(const std::string& id, const std::string& mainClass, const std::string& inheritsFrom);

}  // namespace jev
