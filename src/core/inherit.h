// Version JSONs that extend another (a loader's over the game's own).
#pragma once

#include "core/version.h"

namespace jev {

// An argument list extended by another document's: `base` then `extra`, or
// `extra` alone when it already begins with all of `base`; `base` when
// `extra` is empty.
Nullable<std::vector<std::string>> extendArguments(const Nullable<std::vector<std::string>>& base,
                                                   const Nullable<std::vector<std::string>>& extra);

// `first`'s libraries then `second`'s, keeping the first of each libKey among
// the libraries allowed on this system (an entry with a natives map counts
// apart from the same coordinate's main JAR) and dropping nameless ones;
// libraries excluded here are all kept (for other systems) and never shadow
// an allowed one. `skipped`, when given, counts `second`'s entries dropped as
// already present.
Nullable<std::vector<Library>> mergeLibraries(const Nullable<std::vector<Library>>& first,
                                              const Nullable<std::vector<Library>>& second, int* skipped);

// The effective version of a loader's `child` JSON over the game's own
// `parent` JSON. Neither input changes. Libraries: mergeLibraries(child,
// parent). Argument lists: the parent's extended by the child's (a loader
// adds its options to the game's, which still needs --username and the
// rest). Other fields and records fall back whole to the parent's when the
// child has none.
VersionDetail MergeInheritedDetail(const VersionDetail& parent, const VersionDetail& child);

}  // namespace jev
