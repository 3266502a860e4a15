/*
 * Builds in-memory mod JARs for the content tests. modJar picks metadata files from
 * tests/data/mods by kind and zips them with icon bytes and one placeholder class entry; any other
 * kind throws invalid_argument. installFabricVersion writes only two version JSONs, the Fabric
 * loader's and its 1.21.1 parent's, each at root/versions/<id>/<id>.json.
 */
#include "support/mod_jars.h"

#include <stdexcept>

#include "fakes/loader_fakes.h"
#include "support/test_host.h"

namespace jev::test {

std::string iconBytes(const std::string& name) { return std::string("\x89PNG\r\n\x1a\n", 8) + name; }

std::string modJar(const std::string& kind) {
  auto data = [](const std::string& f) { return slurp(testData("mods/" + f)); };
  // The same class entry goes into every JAR, so JARs differ only in their metadata and icons.
  const std::pair<std::string, std::string> classes{"com/example/Main.class", "\xCA\xFE\xBA\xBE"};
  if (kind == "fabric")
    return zipBytes({{"fabric.mod.json", data("fabric.mod.json")},
                     {"assets/sodium/icon16.png", iconBytes("small")},
                     {"assets/sodium/icon.png", iconBytes("sodium")},
                     classes});
  if (kind == "quilt")
    return zipBytes({{"quilt.mod.json", data("quilt.mod.json")}, {"assets/qsl/icon.png", iconBytes("qsl")}, classes});
  if (kind == "forge")
    return zipBytes({{"META-INF/MANIFEST.MF", data("MANIFEST.MF")},
                     {"META-INF/mods.toml", data("mods.toml")},
                     {"jei_logo.png", iconBytes("jei")},
                     classes});
  if (kind == "neoforge") return zipBytes({{"META-INF/neoforge.mods.toml", data("neoforge.mods.toml")}, classes});
  if (kind == "mcmod-array")
    return zipBytes({{"mcmod.info", data("mcmod.info.array")},
                     {"assets/journeymap/icon/journeymap.png", iconBytes("journeymap")},
                     classes});
  if (kind == "mcmod-modlist") return zipBytes({{"mcmod.info", data("mcmod.info.modlist")}, classes});
  if (kind == "plain") return zipBytes({{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"}, classes});
  throw std::invalid_argument("modJar: " + kind);
}

std::string installFabricVersion(const std::string& root) {
  const std::string id = "fabric-loader-0.16.10-1.21.1";
  // spit creates the version directories; the parent's JSON is the recorded game version copied
  // unchanged.
  spit(root + "/versions/" + id + "/" + id + ".json", slurp(testData("loaders/" + id + ".json")));
  spit(root + "/versions/1.21.1/1.21.1.json", slurp(testData("mojang/versions/1.21.1.json")));
  return id;
}

}  // namespace jev::test
