// The game's client options file: the launcher makes the game start in
// Chinese and skips its first-run screens.
#pragma once

#include <string>

#include "base/error.h"

namespace jev {

// Sets the language, accessibility-onboarding and tutorial lines of
// gameDir/options.txt, keeping every other line byte for byte; creates the
// file when it is missing. An empty gameDir does nothing.
Status ApplyDefaultOptions(const std::string& gameDir);

}  // namespace jev
