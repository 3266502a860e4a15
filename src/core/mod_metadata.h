// What a mod JAR says about itself: its name, version, loader, description
// and icon, read from the metadata file of whichever loader it was made for
// (fabric.mod.json, quilt.mod.json, META-INF/neoforge.mods.toml,
// META-INF/mods.toml, mcmod.info).
#pragma once

#include <string>

namespace jev {

struct ModMetadata {
  std::string name;         // "" when the JAR carries no readable metadata
  std::string version;      // as the mod writes it, "${file.jarVersion}" resolved from the manifest
  std::string loader;       // "Fabric", "Quilt", "Forge", "NeoForge" or "" when unknown
  std::string description;  // first mod's description, trimmed
  std::string icon;         // "data:image/png;base64,..." or ""
  bool operator==(const ModMetadata&) const = default;
};

// Never fails: an unreadable archive or one without metadata gives an empty
// record. Entries are read only up to a bounded size, so a hostile archive
// cannot make the listing allocate without limit.
ModMetadata readModMetadata(const std::string& jarPath);

// Whether a mod made for `modLoader` runs under a version of `versionLoader`
// (NeoForge runs Forge mods of its early versions, Quilt runs Fabric mods).
// An unknown loader on either side counts as fitting.
bool modFitsLoader(const std::string& modLoader, const std::string& versionLoader);

}  // namespace jev
