/*
 * Maps a root directory and version id to the folders a launch uses. Libraries, assets and runtime
 * are shared under the root. The game's own folders are under the version directory when isolation
 * is on, else under the root itself.
 */
#include "core/isolation.h"

#include <filesystem>

#include "core/fs.h"
#include "core/settings.h"
#include "platform/paths.h"

namespace jev {

std::string resolveRootDir(const std::string& rootDir) {
  std::string root = rootDir.empty() ? DefaultGameDir() : rootDir;
  if (isAbsolutePath(root)) return root;
  std::string exe = platform::executablePath();
  // A known executable makes dataDir() the base for a relative root; only when it is unknown is
  // the root taken against the working directory.
  if (!exe.empty()) return joinPath(dataDir(), root);
  return absolutePath(root);
}

VersionPaths ResolveVersionPaths(const std::string& rootDir, const std::string& versionID, int mode) {
  VersionPaths p;
  std::string root = resolveRootDir(rootDir);
  p.VersionDir = joinPath(root, "versions", versionID);
  if (mode == IsolationEnabled) {
    for (const char* dir : {"mods", "config", "saves", "resourcepacks", "shaderpacks", "logs", "crash-reports"})
      (void)makeDirs(joinPath(p.VersionDir, dir));
    p.GameDir = p.VersionDir;
  } else {
    p.GameDir = cleanPath(root);
  }
  // An absolute rootDir is kept exactly as given, not cleaned; any other becomes the cleaned
  // resolved root.
  p.RootDir = isAbsolutePath(rootDir) ? rootDir : cleanPath(root);
  p.ModsDir = joinPath(p.GameDir, "mods");
  p.ConfigDir = joinPath(p.GameDir, "config");
  p.SavesDir = joinPath(p.GameDir, "saves");
  p.ResourcePacks = joinPath(p.GameDir, "resourcepacks");
  p.ShaderPacks = joinPath(p.GameDir, "shaderpacks");
  p.LibrariesDir = joinPath(root, "libraries");
  p.AssetsDir = joinPath(root, "assets");
  p.RuntimeDir = joinPath(root, "runtime");
  p.ClientJar = joinPath(p.VersionDir, versionID + ".jar");
  return p;
}

Status EnsureVersionDirs(const VersionPaths& p) {
  for (const std::string* dir : {&p.VersionDir, &p.ModsDir, &p.ConfigDir, &p.SavesDir, &p.ResourcePacks, &p.ShaderPacks,
                                 &p.LibrariesDir, &p.AssetsDir, &p.RuntimeDir}) {
    if (Status st = makeDirs(*dir); !st) return st;
  }
  return {};
}

// Natives go under the game directory, so with isolation each version gets its own.
std::string NativesDir(const VersionPaths& p) { return joinPath(p.GameDir, "natives"); }

}  // namespace jev
