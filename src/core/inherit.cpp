#include "core/inherit.h"

#include <set>

#include "core/libraries.h"

namespace jev {

VersionDetail MergeInheritedDetail(const VersionDetail& parent, const VersionDetail& child) {
  VersionDetail out = child;
  if (out.MainClass.empty()) out.MainClass = parent.MainClass;
  if (out.Assets.empty()) out.Assets = parent.Assets;
  if (out.MinecraftArguments.empty()) out.MinecraftArguments = parent.MinecraftArguments;
  // Argument lists replace each other; concatenating would repeat options.
  if (out.Arguments.Game.empty()) out.Arguments.Game = parent.Arguments.Game;
  if (out.Arguments.JVM.empty()) out.Arguments.JVM = parent.Arguments.JVM;
  // These records only make sense whole: a half-filled one would mix files.
  if (out.Downloads.Client.URL.empty()) out.Downloads = parent.Downloads;
  if (out.AssetIndex.URL.empty()) out.AssetIndex = parent.AssetIndex;
  if (out.JavaVersion.MajorVersion == 0) out.JavaVersion = parent.JavaVersion;
  // A loader's document rarely names these; the game's still apply to it.
  if (out.Logging.empty()) out.Logging = parent.Logging;
  if (out.ReleaseTime.empty()) out.ReleaseTime = parent.ReleaseTime;
  if (out.Time.empty()) out.Time = parent.Time;

  Nullable<std::vector<Library>> libraries;
  std::set<std::string> seen;
  for (const auto* list : {&child.Libraries, &parent.Libraries}) {
    for (const Library& lib : *list) {
      std::string key = libKey(lib.Name);
      if (key.empty()) continue;
      // An entry for another system stays in the document for it, but never
      // takes the identity from the entry this system uses.
      if (!libraryAllowed(lib)) {
        libraries.push_back(lib);
        continue;
      }
      // A natives entry stands beside its coordinate's main JAR (1.14 to
      // 1.18 list the two as separate entries of one name).
      if (!lib.Natives.empty()) key += "|natives";
      if (!seen.insert(key).second) continue;
      libraries.push_back(lib);
    }
  }
  libraries.present = child.Libraries.present || parent.Libraries.present;
  out.Libraries = std::move(libraries);
  return out;
}

}  // namespace jev
