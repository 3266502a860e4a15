// Libraries of a version: where each lives in the libraries directory, where
// it is fetched from, and the classpath they make.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/download.h"
#include "core/version.h"

namespace jev {

// Fallback repositories for libraries known only by coordinate.
inline constexpr const char* kMavenCentral = "https://repo1.maven.org/maven2/";
inline constexpr const char* kLibraryHost = "https://libraries.minecraft.net";

// The colon-separated parts of a Maven coordinate
// group:artifact[:version[:classifier]], as written (empty parts kept).
std::vector<std::string> mavenCoordParts(std::string_view name);

// group:artifact:version[:classifier] → group/path/artifact/version/file.jar;
// "" when the coordinate has fewer than three parts.
std::string mavenNameToPath(const std::string& name);

// The identity of a library named by Maven coordinate `name`:
// "group:artifact" for 2 or 3 parts, "group:artifact:classifier" for 4 or
// more, "" (no identity) for an empty name or a single part. The version never
// counts, so two versions of one artifact are the same library.
std::string libKey(const std::string& name);

// Whether the library's rules let it take part on this system: no rules
// allow it; otherwise the last matching rule decides (its action "allow" or
// not), and nothing matching means excluded. A rule matches when its os.name,
// os.arch and os.version (a pattern) all fit this system; a rule on
// `features` never matches.
bool libraryAllowed(const Library& lib);

// The natives classifier a library names for this system ("" when none).
std::string nativesClassifier(const Library& lib);

// A file that only a loader's installer places: checked where it lies,
// never fetched from anywhere.
struct PlacedFile {
  std::string path;  // absolute
  std::string sha1;  // "" when the document gives none
  std::string name;  // the library's coordinate, for the player
};

struct LibraryPlan {
  std::vector<std::string> classpath;  // client JAR first, then libraries in order
  std::vector<BatchTask> tasks;        // libraries, and the natives JARs of this system
  std::vector<PlacedFile> placed;      // libraries with a SHA-1 but no URL
};

// Turns the libraries allowed here into classpath entries and download
// tasks. Natives JARs of this system (classifiers) are fetched but never on
// the classpath. A library the document gives by coordinate and repository
// alone (no SHA-1) is taken as it is when its file is present: such files
// are placed by installers or published without checksums, and fetching
// them again on every start gains nothing.
LibraryPlan planLibraries(const std::vector<Library>& libs, const std::string& clientJar,
                          const std::string& librariesDir);

// The placed files that are missing or whose SHA-1 differs, by coordinate.
std::vector<std::string> missingPlacedFiles(const std::vector<PlacedFile>& placed);

}  // namespace jev
