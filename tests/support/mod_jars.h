// Mod JARs and an installed game directory built for the content tests, from
// the real-shaped metadata documents of tests/data/mods.
#pragma once

#include <string>

namespace jev::test {

// Bytes standing in for a mod's icon (a PNG header and a name).
std::string iconBytes(const std::string& name);

// One JAR per metadata format; "plain" has classes only.
// kind: "fabric", "quilt", "forge", "neoforge", "mcmod-array", "mcmod-modlist", "plain".
std::string modJar(const std::string& kind);

// Installs the Fabric 1.21.1 version and its game version into root/versions
// (their JSONs only); returns the Fabric version's id.
std::string installFabricVersion(const std::string& root);

}  // namespace jev::test
