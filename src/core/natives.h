// Native libraries of the game, unpacked from its natives JARs into the
// directory named on the Java command line.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "core/version.h"

namespace jev {

// The library-relative paths of the natives JARs of this platform
// ("natives-<os>", not the ARM builds), from artifacts and classifiers of the
// libraries allowed here, each once.
std::vector<std::string> nativesJarPaths(const VersionDetail& d);

// Empties destDir of files (subdirectories stay) and fills it with the shared
// libraries (the system's suffix) of the selected natives JARs found under librariesDir,
// without their archive directories. Only a failure to create destDir is an
// error; everything else is logged and skipped.
Status extractNatives(const VersionDetail* detail, const std::string& librariesDir, const std::string& destDir);

// A natives directory of one run under `base` (the game directory's natives
// folder), never used by another run: named after this launcher process and
// a count. Run folders of launchers that have ended are removed first.
std::string runNativesDir(const std::string& base);

// Removes a run's natives directory once its game has ended; what cannot be
// removed (a library still loaded) is logged and left.
void removeRunNatives(const std::string& dir);

}  // namespace jev
