#include "core/mirror.h"

#include "core/text.h"

namespace jev {

// Public mirrors that copy the game's and the loaders' services under one layout.
const std::vector<std::string> MirrorHosts = {
    "https://bmclapi2.bangbang93.com",
    "https://bmclapi.bangbang93.com",
    "https://download.mcbbs.net",
};

const std::vector<MirrorRule> mirrorRules = {
    {"https://piston-meta.mojang.com", ""},
    {"https://launchermeta.mojang.com", ""},
    {"https://piston-data.mojang.com", ""},
    {"https://launcher.mojang.com", ""},
    {"https://resources.download.minecraft.net", "/assets"},
    {"https://libraries.minecraft.net", "/maven"},
    {"https://maven.minecraftforge.net", "/maven"},
    {"https://files.minecraftforge.net/maven", "/maven"},
    {"https://maven.fabricmc.net", "/maven"},
    {"https://meta.fabricmc.net", "/fabric-meta"},
    {"https://maven.neoforged.net/releases", "/neoforge"},
};

std::vector<std::string> ToMirrors(const std::string& rawURL) {
  std::vector<std::string> out;
  for (const auto& host : MirrorHosts) {
    for (const auto& rule : mirrorRules) {
      if (startsWith(rawURL, rule.From)) {
        out.push_back(host + rule.Path + rawURL.substr(rule.From.size()));
        break;
      }
    }
  }
  out.push_back(rawURL);
  return out;
}

}  // namespace jev
