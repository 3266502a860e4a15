#include "core/libraries.h"

#include <algorithm>

#include "core/fs.h"
#include "core/text.h"

namespace jev {
namespace {

std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
  for (size_t i = s.find(from); i != std::string::npos; i = s.find(from, i + to.size())) s.replace(i, from.size(), to);
  return s;
}

bool endsWithJar(const std::string& url) {
  if (url.size() < 4) return false;
  std::string tail = url.substr(url.size() - 4);
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
  return tail == ".jar";
}

std::string trimSlashes(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// The system name in a library's natives map, and the word for ${arch}.
constexpr const char* kNativesOS = "linux";
constexpr const char* kArchBits = "64";

}  // namespace

std::string mavenNameToPath(const std::string& name) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t colon = name.find(':', start);
    parts.push_back(name.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  if (parts.size() < 3) return "";
  std::string group = replaceAll(parts[0], ".", "/");
  const std::string& artifact = parts[1];
  const std::string& version = parts[2];
  std::string file = artifact + "-" + version;
  if (parts.size() > 3 && !parts[3].empty()) file += "-" + parts[3];
  return group + "/" + artifact + "/" + version + "/" + file + ".jar";
}

std::string nativesClassifier(const Library& lib) {
  auto it = lib.Natives.find(kNativesOS);
  if (it == lib.Natives.end()) return "";
  return replaceAll(it->second, "${arch}", kArchBits);
}

LibraryPlan planLibraries(const std::vector<Library>& libs, const std::string& clientJar,
                          const std::string& librariesDir) {
  LibraryPlan plan;
  plan.classpath.push_back(clientJar);
  for (const Library& lib : libs) {
    const auto& art = lib.Downloads.Artifact;
    std::string classifier = nativesClassifier(lib);
    if (art && !art->URL.empty()) {
      // Paths come from a downloaded document: none may leave the directory.
      if (!staysInside(art->Path)) continue;
      std::string dest = joinPath(librariesDir, art->Path);
      plan.classpath.push_back(dest);
      plan.tasks.push_back(BatchTask{art->URL, {}, dest, art->SHA1, lib.Name});
    } else if (!art && !lib.Natives.empty()) {
      // A natives-only entry: its JAR is the classifier below (if this
      // system has one), and no main JAR exists on any repository.
    } else {
      std::string rel = lib.Name.empty() ? "" : mavenNameToPath(lib.Name);
      if (rel.empty() || !staysInside(rel)) continue;
      std::string relEscaped = replaceAll(rel, "+", "%2B");
      std::string dest = joinPath(librariesDir, rel);
      std::string primary;
      std::vector<std::string> alts;
      if (!lib.URL.empty() && endsWithJar(lib.URL)) {
        primary = lib.URL;
      } else if (!lib.URL.empty()) {
        std::string base = trimSlashes(lib.URL);
        primary = base + "/" + rel;
        alts.push_back(base + "/" + relEscaped);
      } else {
        primary = std::string(kMavenCentral) + rel;
      }
      alts.push_back(std::string(kMavenCentral) + rel);
      alts.push_back(std::string(kMavenCentral) + relEscaped);
      alts.push_back(std::string(kLibraryHost) + "/" + rel);
      plan.classpath.push_back(dest);
      plan.tasks.push_back(BatchTask{primary, alts, dest, "", lib.Name});
    }
    if (!classifier.empty()) {
      auto it = lib.Downloads.Classifiers.find(classifier);
      if (it != lib.Downloads.Classifiers.end() && !it->second.URL.empty() && staysInside(it->second.Path)) {
        plan.tasks.push_back(BatchTask{it->second.URL, {}, joinPath(librariesDir, it->second.Path), it->second.SHA1,
                                       lib.Name + ":" + classifier});
      }
    }
  }
  return plan;
}

}  // namespace jev
