// Version JSONs that extend another (a loader's over the game's own).
#pragma once

#include "core/version.h"

namespace jev {

// The effective version of a loader's `child` JSON over the game's own
// `parent` JSON. Neither input changes. Libraries: the child's then the
// parent's, keeping the first of each libKey and dropping nameless ones.
VersionDetail MergeInheritedDetail(const VersionDetail& parent, const VersionDetail& child);

}  // namespace jev
