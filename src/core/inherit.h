// Version JSONs that extend another (a loader's over the game's own).
#pragma once

#include "core/version.h"

namespace jev {

// The effective version of a loader's `child` JSON over the game's own
// `parent` JSON. Neither input changes. Libraries: the child's then the
// parent's, keeping the first of each libKey among the libraries allowed on
// this system (an entry with a natives map counts apart from the same
// coordinate's main JAR) and dropping nameless ones; libraries excluded here are all
// kept (for other systems) and never shadow an allowed one. Logging and the
// dates fall back to the parent's when the child has none.
VersionDetail MergeInheritedDetail(const VersionDetail& parent, const VersionDetail& child);

}  // namespace jev
