// The game's version manifest and version JSON model.
#pragma once

#include <string>

namespace jev {

// One entry of the version manifest.
struct VersionEntry {
  std::string ID;
  std::string Type;
  std::string URL;
  std::string ReleaseTime;
};

}  // namespace jev
