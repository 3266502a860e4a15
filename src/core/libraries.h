// Libraries of a version: where each lives in the libraries directory, where
// it is fetched from, and the classpath they make.
#pragma once

#include <string>
#include <vector>

#include "core/download.h"
#include "core/version.h"

namespace jev {

// Fallback repositories for libraries known only by coordinate.
inline constexpr const char* kMavenCentral = "https://repo1.maven.org/maven2/";
inline constexpr const char* kLibraryHost = "https://libraries.minecraft.net";

// group:artifact:version[:classifier] → group/path/artifact/version/file.jar;
// "" when the coordinate has fewer than three parts.
std::string mavenNameToPath(const std::string& name);

// The natives classifier a library names for this system ("" when none).
std::string nativesClassifier(const Library& lib);

struct LibraryPlan {
  std::vector<std::string> classpath;  // client JAR first, then libraries in order
  std::vector<BatchTask> tasks;        // libraries, and the natives JARs of this system
};

// Turns the libraries into classpath entries and download tasks. Natives
// JARs of this system (classifiers) are fetched but never on the classpath.
LibraryPlan planLibraries(const std::vector<Library>& libs, const std::string& clientJar,
                          const std::string& librariesDir);

}  // namespace jev
