// The versions present in a game directory, whatever installed them.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "core/version.h"

namespace jev {

struct InstalledVersion {
  std::string ID;             // id: the version's directory name
  std::string Type;           // type of its JSON, or empty
  std::string ReleaseTime;    // releaseTime of its JSON, or empty
  std::string Loader;         // "NeoForge", "Fabric", "Quilt", "Forge" or "Vanilla"
  std::string LoaderVersion;  // loaderVersion: "47.2.0"; "" for Vanilla or when unknown
  std::string GameVersion;    // gameVersion: the game version it plays
  bool operator==(const InstalledVersion&) const = default;
};

// Lists gameDir/versions (gameDir made absolute against the working
// directory): every directory holding a readable, decodable <name>/<name>.json,
// newest release time first, undated last. The loader comes from the JSON's
// content (its loader libraries, tweakers and arguments), else from its
// parent's, else from words in its main class or id; the game version from the
// loader's files, else the parent's, else its own id. A missing versions
// directory gives a present empty list, a directory that yields nothing an
// absent one (the page is answered "[]" and null); any other listing failure
// is an error. `gameDir` as the settings keep it (resolveRootDir: empty is the
// default, a relative one is under the data folder).
Result<Nullable<std::vector<InstalledVersion>>> ListInstalledVersions(const std::string& gameDir);

// The loader named by a version's id or main class, in any letter case: the
// last resort of the listing, for documents whose content names none.
std::string detectLoader(const std::string& id, const std::string& mainClass, const std::string& inheritsFrom);

// The version JSON at root/versions/<id>/<id>.json.
std::string versionJSONPath(const std::string& root, const std::string& id);

// An installed version as it starts: its own JSON merged over its parent's
// (and theirs, up the chain), and the version whose JAR is the game's client
// (the top of the chain).
struct InstalledDetail {
  VersionDetail detail;
  std::string jarVersion;
};
Result<InstalledDetail> installedDetail(const std::string& root, const std::string& id);

}  // namespace jev
