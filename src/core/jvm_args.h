// The JVM arguments a loader version brings in its own version JSON (module
// path, opened packages), for the game's command line.
#pragma once

#include <string>
#include <vector>

#include "core/launch_options.h"

namespace jev {

// The plain-text JVM arguments of a version that extends another (a Forge or
// NeoForge version), placeholders filled: ${library_directory},
// ${classpath_separator}, ${version_name}, ${natives_directory},
// ${launcher_name}, ${launcher_version}, ${classpath}. Left out: conditional
// entries and what the fixed flags already set (-cp/-classpath with its
// value, -Djava.library.path). A version that extends nothing (vanilla,
// Fabric) gives none: its command line stays as it was.
std::vector<std::string> versionJVMArgs(const LaunchOptions& opt);

}  // namespace jev
