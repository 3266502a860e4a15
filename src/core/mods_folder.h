// What the JARs of a mods folder say about themselves: which loader each is
// for and the mod ids it declares, read from the loader's metadata file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jev {

struct ModJar {
  std::string file;  // the file name in the folder
  int64_t size = 0;
  // The metadata files it holds, as loaders name them: "fabric", "quilt",
  // "forge" (META-INF/mods.toml), "neoforge" (META-INF/neoforge.mods.toml).
  std::vector<std::string> kinds;
  std::vector<std::string> ids;  // the mod ids those files declare
};

// The ".jar" files directly in `dir`, by name; a folder that cannot be read
// gives none, a JAR that cannot be opened is listed without kinds or ids.
std::vector<ModJar> readModsFolder(const std::string& dir);

// Whether a loader ("Fabric", "Quilt", "Forge", "NeoForge") loads a JAR
// that holds the metadata files `kinds`; a JAR with none is not judged.
bool loaderTakes(const std::string& loader, const std::vector<std::string>& kinds);

}  // namespace jev
