/*
 * Turns a version's library list into the classpath, the download tasks and the installer-placed
 * files to check. libraryAllowed runs each library's rules against this system's OS name,
 * architecture and version. planLibraries then takes each allowed library down one of four
 * branches: artifact with URL, artifact with only a SHA-1, natives-only, or coordinate alone. It
 * then adds this system's natives JAR as a separate download. Paths built from coordinates by
 * mavenNameToPath serve both the fallback download addresses and the placed-file locations.
 */
#include "core/libraries.h"

#include <nlohmann/json.hpp>
#include <regex>

#include "core/fs.h"
#include "base/text.h"
#include "platform/system.h"

namespace jev {
namespace {

// A document's size, or "unknown" (-1) where it gives none.
int64_t knownSize(int64_t size) { return size > 0 ? size : -1; }

// Compared in lower case, so an address ending in ".JAR" also counts as a direct file address.
bool endsWithJar(const std::string& url) { return endsWith(lowerASCII(url), ".jar"); }

std::string trimSlashes(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// The word for ${arch} in a natives classifier.
constexpr const char* kArchBits = "64";

// A missing key or a non-string value both give "", which the rule checks treat as "no condition".
std::string textAt(const nlohmann::json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// regex_search matches anywhere in the OS version text unless the pattern itself is anchored.
bool versionMatches(const std::string& pattern) {
  try {
    return std::regex_search(platform::osVersion(), std::regex(pattern));
  } catch (const std::regex_error&) {
    return false;  // a pattern we cannot read describes no system we know
  }
}

// Whether one rule (canonical JSON text) speaks about this system.
bool ruleMatches(const nlohmann::json& rule) {
  // A rule on features never matches, so it neither allows nor forbids; it is skipped like a rule
  // for another system.
  if (rule.contains("features")) return false;
  auto os = rule.find("os");
  // No os clause, or a null one, makes the rule apply to every system.
  if (os == rule.end() || os->is_null()) return true;
  if (!os->is_object()) return false;
  std::string name = textAt(*os, "name"), arch = textAt(*os, "arch"), version = textAt(*os, "version");
  // Each empty field is a wildcard; every non-empty one must fit.
  if (!name.empty() && name != platform::kNativesOS) return false;
  if (!arch.empty() && arch != platform::kRulesArch) return false;
  if (!version.empty() && !versionMatches(version)) return false;
  return true;
}

}  // namespace

// Rules are read in order, and each matching rule overwrites the verdict. Example: [allow (no os),
// disallow os.name=this system] gives allowed=true, then false, so the library is excluded. Text
// that does not parse to an object is skipped.
bool libraryAllowed(const Library& lib) {
  if (lib.Rules.empty()) return true;
  bool allowed = false;
  for (const std::string& text : lib.Rules) {
    nlohmann::json rule = nlohmann::json::parse(text, nullptr, false);
    if (!rule.is_object() || !ruleMatches(rule)) continue;
    // Any action other than exactly "allow", including a missing one, counts as disallow.
    allowed = textAt(rule, "action") == "allow";
  }
  return allowed;
}

std::vector<std::string> mavenCoordParts(std::string_view name) { return split(name, ':'); }

// Example: "org.lwjgl:lwjgl:3.3.1:natives-linux" becomes
// "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar". Parts after the fourth are ignored, and
// an empty classifier adds nothing.
std::string mavenNameToPath(const std::string& name) {
  std::vector<std::string> parts = mavenCoordParts(name);
  if (parts.size() < 3) return "";
  std::string group = replaceAll(parts[0], ".", "/");
  const std::string& artifact = parts[1];
  const std::string& version = parts[2];
  std::string file = artifact + "-" + version;
  if (parts.size() > 3 && !parts[3].empty()) file += "-" + parts[3];
  return group + "/" + artifact + "/" + version + "/" + file + ".jar";
}

std::string libKey(const std::string& name) {
  if (name.empty()) return "";
  std::vector<std::string> parts = mavenCoordParts(name);
  if (parts.size() < 2) return "";
  std::string key = parts[0] + ":" + parts[1];
  if (parts.size() >= 4) key += ":" + parts[3];
  return key;
}

std::string nativesClassifier(const Library& lib) {
  auto it = lib.Natives.find(platform::kNativesOS);
  if (it == lib.Natives.end()) return "";
  // Example: "natives-windows-${arch}" becomes "natives-windows-64".
  return replaceAll(it->second, "${arch}", kArchBits);
}

LibraryPlan planLibraries(const std::vector<Library>& libs, const std::string& clientJar,
                          const std::string& librariesDir) {
  LibraryPlan plan;
  // Pushed even when clientJar is "", as missingLoaderFiles passes it; that caller ignores the
  // classpath.
  plan.classpath.push_back(clientJar);
  for (const Library& lib : libs) {
    if (!libraryAllowed(lib)) continue;
    const auto& art = lib.Downloads.Artifact;
    std::string classifier = nativesClassifier(lib);
    if (art && !art->URL.empty()) {
      // Paths come from a downloaded document: none may leave the directory.
      if (!staysInside(art->Path)) continue;
      std::string dest = joinPath(librariesDir, art->Path);
      plan.classpath.push_back(dest);
      plan.tasks.push_back(BatchTask{art->URL, {}, dest, art->SHA1, lib.Name, knownSize(art->Size)});
    } else if (art && !art->SHA1.empty()) {
      // No address: the loader's installer made it (Forge's own JAR up to 1.12.2).
      std::string rel = !art->Path.empty() ? art->Path : mavenNameToPath(lib.Name);
      if (rel.empty() || !staysInside(rel)) continue;
      std::string dest = joinPath(librariesDir, rel);
      plan.classpath.push_back(dest);
      plan.placed.push_back(PlacedFile{dest, art->SHA1, lib.Name});
    } else if (!art && !lib.Natives.empty()) {
      // A natives-only entry: its JAR is the classifier below (if this
      // system has one), and no main JAR exists on any repository.
    } else {
      // Coordinate alone: the file is fetched from the library's repository, or from Maven
      // Central, with several fallbacks.
      std::string rel = lib.Name.empty() ? "" : mavenNameToPath(lib.Name);
      if (rel.empty() || !staysInside(rel)) continue;
      // Some repositories need "+" escaped, so both spellings are tried as alternatives.
      std::string relEscaped = replaceAll(rel, "+", "%2B");
      std::string dest = joinPath(librariesDir, rel);
      std::string primary;
      std::vector<std::string> alts;
      // An address ending in .jar is the file itself; any other address is a repository base the
      // relative path is appended to.
      if (!lib.URL.empty() && endsWithJar(lib.URL)) {
        primary = lib.URL;
      } else if (!lib.URL.empty()) {
        std::string base = trimSlashes(lib.URL);
        primary = base + "/" + rel;
        alts.push_back(base + "/" + relEscaped);
      } else {
        // With no repository given, the primary is Maven Central, so the first alternative below
        // repeats it.
        primary = std::string(kMavenCentral) + rel;
      }
      alts.push_back(std::string(kMavenCentral) + rel);
      alts.push_back(std::string(kMavenCentral) + relEscaped);
      alts.push_back(std::string(kLibraryHost) + "/" + rel);
      plan.classpath.push_back(dest);
      // Without a SHA-1 an existing file cannot be checked and is kept. This continue also skips
      // the natives classifier download below for this library.
      if (lib.SHA1.empty() && isRegularFile(dest)) continue;
      plan.tasks.push_back(BatchTask{primary, alts, dest, lib.SHA1, lib.Name, knownSize(lib.Size)});
    }
    // Reached after every branch, including natives-only; the natives JAR is downloaded under
    // "coordinate:classifier" but never added to the classpath.
    if (!classifier.empty()) {
      auto it = lib.Downloads.Classifiers.find(classifier);
      if (it != lib.Downloads.Classifiers.end() && !it->second.URL.empty() && staysInside(it->second.Path)) {
        plan.tasks.push_back(BatchTask{it->second.URL,
                                       {},
                                       joinPath(librariesDir, it->second.Path),
                                       it->second.SHA1,
                                       lib.Name + ":" + classifier,
                                       knownSize(it->second.Size)});
      }
    }
  }
  return plan;
}

// Reports by coordinate, in input order, every placed file that fileHolds rejects.
std::vector<std::string> missingPlacedFiles(const std::vector<PlacedFile>& placed) {
  std::vector<std::string> out;
  for (const PlacedFile& f : placed) {
    if (!fileHolds(f.path, f.sha1)) out.push_back(f.name);
  }
  return out;
}

}  // namespace jev
