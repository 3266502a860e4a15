// What one installed version holds in its game folders: mods, resource packs,
// shader packs and worlds with their data packs, and the changes a player
// makes to them (a mod switched off or on, a file deleted). With isolation
// on, the version's own folders; otherwise the shared ones.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/error.h"
#include "core/loader_kind.h"
#include "core/mod_metadata.h"

namespace jev {

// Suffix of a switched-off mod, the name other tools read too.
extern const std::string kDisabledSuffix;  // ".disabled"

// An installed version's game directory and its loader.
struct ContentPlace {
  std::string versionID;
  std::string gameDir;  // the version's own folder when isolated, else the root
  LoaderKind kind;      // gameVersion falls back to the version the client JAR is of
};

// Reads only this version's own JSON (and its parents'): `versionID` must
// name an installed version (a single path element whose <id>/<id>.json is
// there and readable). Never creates folders.
Result<ContentPlace> contentPlace(const std::string& root, const std::string& versionID, bool isolate);

// Whether root/versions/<id>/<id>.json is a regular file, `id` being a
// single, plain path element: the cheap check that a page-given id is an
// installed version.
bool isInstalledVersionID(const std::string& root, const std::string& id);

struct ModEntry {
  std::string file;  // file name in mods/, ".disabled" included
  bool enabled = true;
  ModMetadata meta;
  bool otherLoader = false;  // made for a loader the version does not run
};

struct WorldEntry {
  std::string name;    // the save's folder name
  std::string folder;  // folder under saves/
  std::vector<std::string> datapacks;
};

struct VersionContent {
  std::vector<ModEntry> mods;
  std::vector<std::string> resourcepacks, shaderpacks;
  std::vector<WorldEntry> worlds;
};

// Every listing is sorted by name; absent folders list nothing. Blocks (reads
// every mod JAR's metadata).
VersionContent listContent(const ContentPlace& place);

// {"mods": [{"file", "enabled", "name", "version", "loader", "description",
// "icon", "otherLoader"}], "resourcepacks": [...], "shaderpacks": [...],
// "worlds": [{"name", "folder", "datapacks": [...]}]}.
nlohmann::ordered_json toJSON(const VersionContent& c);

// The folder of a listing's kind ("mods", "resourcepacks", "shaderpacks";
// "datapacks" gives the saves folder, its files being "<world>/<pack>"); ""
// for any other kind.
std::string contentFolder(const ContentPlace& place, const std::string& kind);

// Renames mods/<file> to or from its ".disabled" name. `file` may be given
// either way; it must be a plain file name of mods/. Switching to the state
// the file is already in is fine.
Status setModEnabled(const ContentPlace& place, const std::string& file, bool enabled);

// Deletes one listed file or folder (a pack may be a folder): `file` must
// stay inside the kind's folder, for "datapacks" as "<world>/<pack>".
Status deleteContent(const ContentPlace& place, const std::string& kind, const std::string& file);

}  // namespace jev
