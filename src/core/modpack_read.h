// Reading a modpack file: a Modrinth pack (.mrpack, "modrinth.index.json") or
// a CurseForge pack ("manifest.json") into one plain record, refusing packs
// whose paths could leave the version folder they are installed into.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace jev {

// One file the pack's index names (not the overrides it carries itself).
struct ModpackFile {
  std::string path;                 // relative to the version folder; checked with checkPackPath
  std::string sha1;                 // 40 lower-case hex digits, "" when not given
  std::string sha512;               // 128 lower-case hex digits, "" when not given
  std::vector<std::string> urls;    // tried in order; empty for a file the service withholds
  int64_t size = -1;                // declared bytes, -1 when unknown
  std::string client = "required";  // env.client: "required", "optional" or "unsupported"
  int64_t projectID = 0;            // CurseForge project and file ids (0 for a Modrinth pack)
  int64_t fileID = 0;
};

struct Modpack {
  std::string format;         // "mrpack" or "curseforge"
  std::string name;           // the pack's own name
  std::string version;        // its version label, may be empty
  std::string gameVersion;    // the game version it plays
  std::string loader;         // "Fabric", "Quilt", "Forge", "NeoForge", or "" for none
  std::string loaderVersion;  // the exact loader build
  std::vector<ModpackFile> files;
  // Folders of the ZIP copied over the version folder after the files, in
  // order (a later one wins): "overrides" then "client-overrides" for a
  // Modrinth pack, the manifest's folder for a CurseForge one.
  std::vector<std::string> overrides;
};

// Bounds on a pack file: what is larger or holds more entries is refused
// before anything is unpacked.
inline constexpr int64_t kMaxPackBytes = 2LL * 1024 * 1024 * 1024;
inline constexpr int64_t kMaxPackEntries = 100000;
inline constexpr int64_t kMaxPackUnpackedBytes = 8LL * 1024 * 1024 * 1024;
inline constexpr int64_t kMaxPackIndexBytes = 16 * 1024 * 1024;

// Why `path` may not be written under a version folder, or ok: it must be a
// relative path without "." or ".." elements, drive letters, UNC or rooted
// forms, ':' or control characters ("/" and "\\" both separate).
Status checkPackPath(std::string_view path);

// Reads the pack at `zipPath`: its index, each file's path checked, and
// every entry of its override folders checked (a link among them, or a path
// that could leave the folder, refuses the whole pack). Blocks.
Result<Modpack> readModpack(const std::string& zipPath);

// A pack's index decoded, each file's path checked.
Result<Modpack> decodeModrinthIndex(const std::string& body);
Result<Modpack> decodeCurseForgeManifest(const std::string& body);

// A version id made from a pack's name: characters a file name cannot hold
// become "-", leading and trailing dots and spaces go; "modpack" when nothing is left.
std::string packVersionID(const std::string& name);

}  // namespace jev
