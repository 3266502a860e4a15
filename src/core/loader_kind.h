// What a version JSON says about its mod loader: read from its content (the
// loader's libraries, tweakers and launch arguments), never from its name.
#pragma once

#include <string>
#include <vector>

#include "core/version.h"

namespace jev {

struct LoaderKind {
  std::string loader = "Vanilla";  // "NeoForge", "Forge", "Fabric", "Quilt" or "Vanilla"
  std::string loaderVersion;       // "47.2.0", "0.16.10"; "" for Vanilla or when unknown
  std::string gameVersion;         // what the loader's files name ("1.20.1"); "" when they name none
  bool operator==(const LoaderKind&) const = default;
};

// The loader of one version document on its own (an inheriting document
// with no loader files of its own is "Vanilla" here: the listing follows
// its parent).
LoaderKind classifyVersion(const VersionDetail& own);

// Whether `loader` names one of the loaders an install can add.
bool isLoaderName(const std::string& loader);

// Files under the libraries directory that only a loader's installer makes
// and that its version JSON does not list (the patched client of a modern
// Forge or NeoForge), relative and "/"-separated.
std::vector<std::string> installerMadeFiles(const VersionDetail& own);

}  // namespace jev
