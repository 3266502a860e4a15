/*
 * Recognises which mod loader a version JSON describes, which build it is, and which game version
 * it plays, using library coordinates and launch arguments. textArguments flattens both modern
 * argument lists and the legacy argument string, and optionValue reads the word after a flag.
 * classifyVersion lets explicit FML arguments take priority over library evidence. NeoForge is
 * tested before Forge, and Quilt before Fabric. installerMadeFiles uses the same arguments to name
 * the client JAR that only an installer writes.
 */
#include "core/loader_kind.h"

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "core/fs.h"
#include "core/libraries.h"

namespace jev {
namespace {

// The plain text elements of an argument list (conditional ones skipped).
std::vector<std::string> textArguments(const VersionDetail& d) {
  // Each list element is JSON text; only plain strings are kept. Conditional objects are dropped.
  std::vector<std::string> out;
  for (const auto* list : {&d.Arguments.Game, &d.Arguments.JVM}) {
    for (const std::string& element : *list) {
      nlohmann::json v = nlohmann::json::parse(element, nullptr, false);
      if (v.is_string()) out.push_back(v.get<std::string>());
    }
  }
  for (const std::string& word : split(d.MinecraftArguments, ' ')) {
    if (!word.empty()) out.push_back(word);
  }
  return out;
}

// The value after `option` in `args`, "" when absent.
std::string optionValue(const std::vector<std::string>& args, const std::string& option) {
  // Stops at size-1, so a flag that is the last word has no value; the first occurrence wins.
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == option) return args[i + 1];
  }
  return "";
}

// A Forge Maven version "<game>-<forge>" (1.7.10-era builds add "-<game>"):
// the game and the Forge version apart.
void splitForgeVersion(const std::string& mavenVersion, std::string& game, std::string& forge) {
  // Example: "1.12.2-14.23.5.2859" gives game "1.12.2" and forge "14.23.5.2859".
  // "1.7.10-10.13.4.1614-1.7.10" also drops the trailing "-1.7.10". With no dash, `game` is left
  // untouched.
  size_t dash = mavenVersion.find('-');
  if (dash == std::string::npos) {
    forge = mavenVersion;
    return;
  }
  game = mavenVersion.substr(0, dash);
  forge = mavenVersion.substr(dash + 1);
  if (endsWith(forge, "-" + game)) forge.resize(forge.size() - game.size() - 1);
}

}  // namespace

bool isLoaderName(const std::string& loader) {
  return loader == "Forge" || loader == "NeoForge" || loader == "Fabric" || loader == "Quilt";
}

LoaderKind classifyVersion(const VersionDetail& own) {
  LoaderKind k;
  std::string intermediary;
  bool fabric = false, quilt = false, forge = false, neoForge = false;
  std::string fabricVer, quiltVer, forgeVer, neoVer, forgeGame;
  for (const Library& lib : own.Libraries) {
    std::vector<std::string> p = mavenCoordParts(lib.Name);
    // Coordinates without a version cannot identify a build and are skipped.
    if (p.size() < 3) continue;
    const std::string &group = p[0], &artifact = p[1], &version = p[2];
    if (group == "org.quiltmc" && artifact == "quilt-loader") {
      quilt = true;
      quiltVer = version;
    } else if (group == "net.fabricmc" && artifact == "fabric-loader") {
      fabric = true;
      fabricVer = version;
    } else if (group == "net.fabricmc" && artifact == "intermediary") {
      intermediary = version;
    } else if (group == "net.neoforged" && artifact == "neoforge") {
      neoForge = true;
      neoVer = version;
    } else if (group == "net.neoforged" && artifact == "forge") {
      // The first NeoForge builds (1.20.1) kept Forge's artifact name.
      neoForge = true;
      splitForgeVersion(version, forgeGame, neoVer);
    } else if (group == "net.neoforged.fancymodloader" || (group == "net.neoforged" && artifact == "fancymodloader")) {
      neoForge = true;
    } else if (group == "net.minecraftforge" && (artifact == "forge" || artifact == "fmlloader")) {
      forge = true;
      splitForgeVersion(version, forgeGame, forgeVer);
    } else if (group == "net.minecraftforge" && artifact == "minecraftforge") {
      forge = true;
      forgeVer = version;
    }
  }
  const std::vector<std::string> args = textArguments(own);
  const std::string tweaker = optionValue(args, "--tweakClass");
  // A legacy FML tweak class marks Forge even when no Forge library is listed.
  if (contains(tweaker, "FMLTweaker")) forge = true;
  // NeoForge is tested first, and may fall back to --fml.forgeVersion for its build, so a JSON
  // carrying both kinds of evidence is NeoForge.
  if (neoForge || !optionValue(args, "--fml.neoForgeVersion").empty()) {
    k.loader = "NeoForge";
    k.loaderVersion = optionValue(args, "--fml.neoForgeVersion");
    if (k.loaderVersion.empty()) k.loaderVersion = !neoVer.empty() ? neoVer : optionValue(args, "--fml.forgeVersion");
  } else if (forge || !optionValue(args, "--fml.forgeVersion").empty()) {
    k.loader = "Forge";
    k.loaderVersion = optionValue(args, "--fml.forgeVersion");
    if (k.loaderVersion.empty()) k.loaderVersion = forgeVer;
  } else if (quilt) {
    k.loader = "Quilt";
    k.loaderVersion = quiltVer;
  } else if (fabric) {
    k.loader = "Fabric";
    k.loaderVersion = fabricVer;
  }
  // The game version comes from the FML argument first, then the Forge coordinate, then, only for
  // Fabric or Quilt, the intermediary version.
  k.gameVersion = optionValue(args, "--fml.mcVersion");
  if (k.gameVersion.empty()) k.gameVersion = forgeGame;
  if (k.gameVersion.empty() && (fabric || quilt)) k.gameVersion = intermediary;
  return k;
}

// Example: game "1.20.1" and forge "47.2.0" with no forgeGroup give
// "net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-client.jar".
std::vector<std::string> installerMadeFiles(const VersionDetail& own) {
  const std::vector<std::string> args = textArguments(own);
  const std::string game = optionValue(args, "--fml.mcVersion");
  if (std::string nf = optionValue(args, "--fml.neoForgeVersion"); !nf.empty()) {
    std::string rel = "net/neoforged/neoforge/" + nf + "/neoforge-" + nf + "-client.jar";
    // The version comes from the document, so a path that would leave the libraries directory
    // yields no file at all.
    if (!staysInside(rel)) return {};
    return {rel};
  }
  std::string forge = optionValue(args, "--fml.forgeVersion");
  // Without both the Forge build and the game version, no installer-made file is expected.
  if (forge.empty() || game.empty()) return {};
  std::string group = optionValue(args, "--fml.forgeGroup");
  if (group.empty()) group = "net.minecraftforge";
  const std::string v = game + "-" + forge;
  std::string rel = replaceAll(group, ".", "/") + "/forge/" + v + "/forge-" + v + "-client.jar";
  if (!staysInside(rel)) return {};
  return {rel};
}

}  // namespace jev
