// Library identity shared by the loader merges.
#pragma once

#include <string>

namespace jev {

// The identity of a library named by Maven coordinate `name`:
// "group:artifact" for 2 or 3 parts, "group:artifact:classifier" for 4 or
// more, "" (no identity) for an empty name or a single part. The version never
// counts, so two versions of one artifact are the same library.
std::string libKey(const std::string& name);

}  // namespace jev
