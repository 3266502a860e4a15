/*
 * Rewrites upstream download URLs into mirror URLs by prefix rules and builds candidate lists
 * without repeats. ToMirrors gives one address per mirror host and then the original.
 * candidatesWithAlternatives puts the given addresses first and appends those mirror forms.
 */
#include "core/mirror.h"

#include <set>

#include "base/text.h"

namespace jev {

// Public mirrors that copy the game's and the loaders' services under one layout.
const std::vector<std::string> MirrorHosts = {
    "https://bmclapi2.bangbang93.com",
    "https://bmclapi.bangbang93.com",
    "https://download.mcbbs.net",
};

// Each upstream prefix maps to the path a mirror serves it under; an empty path puts the rest of
// the URL directly under the mirror host.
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
        // The matched prefix is replaced, so a URL under the libraries prefix becomes host +
        // "/maven" + the rest of its path.
        out.push_back(host + rule.Path + rawURL.substr(rule.From.size()));
        break;
      }
    }
  }
  out.push_back(rawURL);
  return out;
}

bool isMirrorURL(const std::string& url) {
  for (const auto& host : MirrorHosts) {
    // The trailing slash stops a longer host name that merely begins with a mirror host from
    // counting as a mirror.
    if (startsWith(url, host + "/")) return true;
  }
  return false;
}

std::vector<std::string> candidatesWithAlternatives(const std::string& url, const std::vector<std::string>& alts) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  auto add = [&](const std::string& u) {
    if (!u.empty() && seen.insert(u).second) out.push_back(u);
  };
  add(url);
  for (const auto& u : alts) add(u);
  if (!url.empty()) {
    // The last element of ToMirrors is url itself, which was already added, so the repeat check
    // drops it.
    for (const auto& u : ToMirrors(url)) add(u);
  }
  return out;
}

}  // namespace jev
