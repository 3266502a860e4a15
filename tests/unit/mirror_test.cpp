/*
 * Checks the mirror table and how ToMirrors rewrites download URLs. A covered URL becomes each
 * mirror host joined to a rewritten path, with the original URL last as the fallback. Any other
 * URL comes back alone and unchanged. The mirrored helper builds the expected list in that same
 * order, so every covered case compares one whole vector.
 */
#include "core/mirror.h"

#include <gtest/gtest.h>

namespace jev {
namespace {

// Builds the expected result: one entry per mirror host in MirrorHosts order, each with the same
// suffix, then the upstream URL last.
std::vector<std::string> mirrored(const std::string& suffix, const std::string& upstream) {
  std::vector<std::string> out;
  for (const auto& m : MirrorHosts) out.push_back(m + suffix);
  out.push_back(upstream);
  return out;
}

TEST(MirrorTest, HostsAreThreeBaseURLs) {
  ASSERT_EQ(MirrorHosts.size(), 3u);
  for (const auto& h : MirrorHosts) {
    // rfind with position 0 only matches at the start, so each host must begin with the https
    // scheme.
    EXPECT_EQ(h.rfind("https://", 0), 0u) << h;
    EXPECT_EQ(h.find('/', 8), std::string::npos) << h;
  }
  // The eleven rules match the eleven cases in the next test, one URL per covered upstream.
  EXPECT_EQ(mirrorRules.size(), 11u);
}

TEST(MirrorTest, CoveredHostsGiveThreeMirrorsThenUpstream) {
  struct Case {
    std::string url, mirrorSuffix;
  };
  // Some suffixes keep the upstream path, while others gain a prefix: the asset host gains
  // /assets, the libraries host gains /maven, and Fabric meta gains /fabric-meta. NeoForge's
  // /releases becomes /neoforge.
  const Case cases[] = {
      {"https://piston-meta.mojang.com/mc/game/version_manifest_v2.json", "/mc/game/version_manifest_v2.json"},
      {"https://launchermeta.mojang.com/v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json",
       "/v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json"},
      {"https://piston-data.mojang.com/v1/objects/abc/client.jar", "/v1/objects/abc/client.jar"},
      {"https://launcher.mojang.com/v1/objects/abc/client.jar", "/v1/objects/abc/client.jar"},
      {"https://resources.download.minecraft.net/ab/abcdef", "/assets/ab/abcdef"},
      {"https://libraries.minecraft.net/com/mojang/x/1/x-1.jar", "/maven/com/mojang/x/1/x-1.jar"},
      {"https://maven.minecraftforge.net/net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar",
       "/maven/net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar"},
      {"https://files.minecraftforge.net/maven/net/minecraftforge/forge/promotions_slim.json",
       "/maven/net/minecraftforge/forge/promotions_slim.json"},
      {"https://maven.fabricmc.net/net/fabricmc/fabric-api/fabric-api/0.92.0/fabric-api-0.92.0.jar",
       "/maven/net/fabricmc/fabric-api/fabric-api/0.92.0/fabric-api-0.92.0.jar"},
      {"https://meta.fabricmc.net/v2/versions/loader", "/fabric-meta/v2/versions/loader"},
      {"https://maven.neoforged.net/releases/net/neoforged/neoforge/21.1.1/neoforge-21.1.1-installer.jar",
       "/neoforge/net/neoforged/neoforge/21.1.1/neoforge-21.1.1-installer.jar"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToMirrors(c.url), mirrored(c.mirrorSuffix, c.url)) << c.url;
  }
}

TEST(MirrorTest, UncoveredURLsGiveOnlyThemselves) {
  // Each URL misses every rule in some way: wrong scheme, a NeoForge path outside /releases, a
  // Forge path outside /maven, a host no rule lists, different letter case, or an empty string.
  const std::string cases[] = {
      "http://piston-meta.mojang.com/mc/game/version_manifest_v2.json",  // not https
      "https://maven.neoforged.net/api/maven/versions/releases/net/neoforged/neoforge",
      "https://files.minecraftforge.net/net/minecraftforge/forge/index.html",  // outside /maven
      "https://cdn.modrinth.com/data/AANobbMI/versions/x/sodium.jar",
      "https://PISTON-META.mojang.com/mc/game/version_manifest_v2.json",  // comparison is exact
      "",
  };
  for (const auto& url : cases) {
    // An uncovered URL gives a one-element list, so a caller can always try entries in order and
    // still reach the upstream.
    EXPECT_EQ(ToMirrors(url), std::vector<std::string>{url}) << url;
  }
}

}  // namespace
}  // namespace jev
