// The required dependencies of a downloaded mod: each resolved to its newest
// file for the version's game version and loader unless the version's mods
// folder already holds it, and a dependency of a dependency the same way.
// Projects are Modrinth ids, or "cf-<id>" for CurseForge (whose files name
// their required dependencies with relationType 3).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jev {

// What a version runs and where its mods are.
struct ModTarget {
  std::string gameVersion;           // "1.20.1"
  std::vector<std::string> loaders;  // Modrinth's names (modrinthLoaders); none: any file of the game version fits
  std::string modsDir;
};

struct DependencyFile {
  std::string project;
  std::string url, filename, sha1;  // sha1 always present: an unverifiable file is refused
  int64_t size = 0;
};

struct DependencyPlan {
  std::vector<DependencyFile> files;  // to download, each once, in the order found
  std::vector<std::string> held;      // the files of the folder that already are a dependency
  std::vector<std::string> refused;   // "<name>: <why>" for each one not installed
};

// Blocks: one listing request per dependency, and, when there is any
// dependency, one Modrinth hash lookup of the folder's mods (switched off ones
// too) to learn their projects; without that answer a dependency is still
// matched by its file's name and SHA-1. A project id of another form than a
// Modrinth id or "cf-<digits>" is refused, never put into an address.
// Following stops after 32 projects.
DependencyPlan planDependencies(const std::vector<std::string>& required, const ModTarget& target);

}  // namespace jev
