#include "core/inherit.h"

#include <algorithm>
#include <set>

#include "core/libraries.h"

namespace jev {

Nullable<std::vector<std::string>> extendArguments(const Nullable<std::vector<std::string>>& base,
                                                   const Nullable<std::vector<std::string>>& extra) {
  if (extra.empty()) return base;
  // Some documents repeat the whole list they extend: taking both would
  // give every option twice.
  if (extra.size() >= base.size() && std::equal(base.begin(), base.end(), extra.begin())) return extra;
  Nullable<std::vector<std::string>> out = base;
  out.insert(out.end(), extra.begin(), extra.end());
  out.present = true;
  return out;
}

Nullable<std::vector<Library>> mergeLibraries(const Nullable<std::vector<Library>>& first,
                                              const Nullable<std::vector<Library>>& second, int* skipped) {
  Nullable<std::vector<Library>> out;
  out.reserve(first.size() + second.size());
  std::set<std::string> seen;
  for (const auto* list : {&first, &second}) {
    for (const Library& lib : *list) {
      std::string key = libKey(lib.Name);
      if (key.empty()) continue;
      // An entry for another system stays in the document for it, but never
      // takes the identity from the entry this system uses.
      if (!libraryAllowed(lib)) {
        out.push_back(lib);
        continue;
      }
      // A natives entry stands beside its coordinate's main JAR (1.14 to
      // 1.18 list the two as separate entries of one name).
      if (!lib.Natives.empty()) key += "|natives";
      if (!seen.insert(key).second) {
        if (skipped && list == &second) ++*skipped;
        continue;
      }
      out.push_back(lib);
    }
  }
  out.present = first.present || second.present;
  return out;
}

VersionDetail MergeInheritedDetail(const VersionDetail& parent, const VersionDetail& child) {
  VersionDetail out = child;
  if (out.MainClass.empty()) out.MainClass = parent.MainClass;
  if (out.Assets.empty()) out.Assets = parent.Assets;
  if (out.MinecraftArguments.empty()) out.MinecraftArguments = parent.MinecraftArguments;
  out.Arguments.Game = extendArguments(parent.Arguments.Game, child.Arguments.Game);
  out.Arguments.JVM = extendArguments(parent.Arguments.JVM, child.Arguments.JVM);
  // These records only make sense whole: a half-filled one would mix files.
  if (out.Downloads.Client.URL.empty()) out.Downloads = parent.Downloads;
  if (out.AssetIndex.URL.empty()) out.AssetIndex = parent.AssetIndex;
  if (out.JavaVersion.MajorVersion == 0) out.JavaVersion = parent.JavaVersion;
  // A loader's document rarely names these; the game's still apply to it.
  if (out.Logging.empty()) out.Logging = parent.Logging;
  if (out.ReleaseTime.empty()) out.ReleaseTime = parent.ReleaseTime;
  if (out.Time.empty()) out.Time = parent.Time;

  out.Libraries = mergeLibraries(child.Libraries, parent.Libraries, nullptr);
  return out;
}

}  // namespace jev
