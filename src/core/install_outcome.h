// Whether an install has every file it needs before the game may start.
#pragma once

#include <optional>
#include <string>

#include "base/error.h"
#include "core/missing_files.h"

namespace jev {

// The error that ends an install with required files missing: how many, and
// the most telling reason as its cause. Also when a step failed before it
// could count its files (an asset index that did not arrive). Nothing when
// all is in place.
std::optional<Error> incompleteInstall(const MissingFiles& missing, const Status& libraries, const Status& assets);

}  // namespace jev
