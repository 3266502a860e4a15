// Installing a modpack as a version of its own: the pack's game version and
// exact loader build installed through the usual install, a version named
// after the pack over them, the pack's files fetched into that version's
// folder and checked, then its overrides copied over them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "core/modpack_read.h"
#include "core/start_game.h"
#include "core/start_report.h"

namespace jev {

struct ModpackInstallInput {
  std::string packPath;               // the pack file on disk
  std::string versionName;            // the version id the player chose; "" names it after the pack
  std::vector<std::string> leaveOut;  // paths of optional files the player left out
  // The player's start settings (game directory, Java, source order); its
  // version and loader are set here from the pack.
  StartRequest base;
  // The game version of the fetched list with this id, if any.
  std::function<std::optional<VersionEntry>(const std::string&)> findGame;
};

struct ModpackInstalled {
  std::string versionID;              // the version the pack became
  int placed = 0;                     // files of the index now in place
  int overrides = 0;                  // files copied from the pack itself
  std::vector<std::string> skipped;   // "path（reason）" for each file left out
  std::vector<std::string> withheld;  // files the service gives no address for: "name: project page"
  std::string message;                // what happened, for the player
};

// The record a pack leaves in its version folder, which a later install of
// the same pack reads to update the version in place.
inline constexpr const char* kModpackRecord = "jev-modpack.json";

// Whether `versionID` under `root` was made by a modpack install (it always
// plays in its own folder).
bool isModpackVersion(const std::string& root, const std::string& versionID);

// The files of a CurseForge pack resolved through the community mirror: one
// batched request, the single-file form for any it did not answer; each gets
// its path under mods/, address, SHA-1 and size. A file whose address the
// service withholds keeps no address and is named in `withheld` with its
// project page. Blocks.
Status resolveCurseForgeFiles(Modpack& pack, std::vector<std::string>& withheld);

// Installs the pack. A file that fails (download, size, SHA-1 or SHA-512)
// fails the install; so do files the service withholds, once everything else
// is in place. A second install of the same pack updates the version in
// place: files the old one placed and the new one does not are removed, the
// player's saves, options and screenshots stay. Reports all along; blocks.
Result<ModpackInstalled> installModpack(const ModpackInstallInput& in, StartReport& report);

}  // namespace jev
