// Forge and NeoForge: choosing the loader version, running the loader's own
// installer against the game root, and finding the version it wrote.
#pragma once

#include <map>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "core/download.h"

namespace jev {

inline constexpr const char* kForgeFilesHost = "https://files.minecraftforge.net";
inline constexpr const char* kForgeMavenHost = "https://maven.minecraftforge.net";
inline constexpr const char* kNeoForgeMavenHost = "https://maven.neoforged.net";

struct ForgePromotions {
  std::map<std::string, std::string> Promos;  // promos: "<mc>-recommended" / "<mc>-latest" -> version
};

struct NeoForgeVersions {
  std::vector<std::string> Versions;  // versions
};

// The promotions document, through the mirrors. Blocks.
Result<ForgePromotions> FetchForgePromotions();
// The recommended Forge version of game version `mcVer`, else the latest.
Result<std::string> FindForgeVersion(const std::string& mcVer);
// Where the installer of Forge `forgeVer` for `mcVer` is published; builds of
// the 1.7.10 era carry "-<mcVer>" at the end of their Maven version, which
// `legacySuffix` adds.
std::string ForgeInstallerURL(const std::string& mcVer, const std::string& forgeVer, bool legacySuffix = false);

// The NeoForge version listing. Blocks.
Result<NeoForgeVersions> FetchNeoForgeVersions();
// The greatest NeoForge version of `mcVer`'s line (1.20.4 -> 20.4.*,
// 1.21 -> 21.0.*), compared as numbers.
Result<std::string> FindNeoForgeVersion(const std::string& mcVer);
std::string NeoForgeInstallerURL(const std::string& nfVer);

// Writes gameRoot/launcher_profiles.json (the installers insist on one)
// unless some file is there already.
Status ensureLauncherProfiles(const std::string& gameRoot);

// How long an installer may run before it is ended, unless the player
// chose otherwise: a real one on a slow disk takes a few minutes.
constexpr std::chrono::seconds kInstallerTimeLimit = std::chrono::minutes(20);

// The limit the player set, in seconds: 0 or less means the usual one, and
// none is longer than a day.
std::chrono::seconds installerTimeLimit(int64_t seconds);

// How an installer is run: with which Java, and for how long at most (also
// how long it waits for another installer holding the game folder).
struct InstallerRun {
  std::string javaPath;
  std::chrono::seconds timeLimit = kInstallerTimeLimit;
};

// Downloads the installer into a fresh temporary directory (Forge: the
// 1.7.10-era name when the plain one is not there), checks it against the
// SHA-1 its repository publishes, runs it with `run.javaPath` as
// "-jar <installer> --installClient <gameRoot>" in gameRoot and removes the
// directory again. Blocks until the installer ends or its time is up.
Status InstallForge(const std::string& mcVer, const std::string& forgeVer, const std::string& gameRoot,
                    const InstallerRun& run, const Downloader& dl);
Status InstallNeoForge(const std::string& nfVer, const std::string& gameRoot, const InstallerRun& run,
                       const Downloader& dl);

// Ends the installers running now and removes their working directories:
// the launcher is closing.
void endInstallers();

// Removes the installers' working directories that earlier launcher runs
// left in the temporary directory (the run that owned one has ended).
void removeInstallerLeftovers();

}  // namespace jev
