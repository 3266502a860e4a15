// The ZIP side of a modpack: opened within bounds, one entry read, and an
// override folder unpacked into a version folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"

namespace jev {

// Names of the pack's entries, after checking its size and entry count
// against the bounds of modpack_read.h. Blocks.
Result<std::vector<std::string>> packEntries(const std::string& zipPath);

// The entry `name` (at most `maxBytes`), or an error naming it. Blocks.
Result<std::string> readPackEntry(const std::string& zipPath, const std::string& name, int64_t maxBytes);

// Checks every entry under `folder`/ of the pack: no links, every path
// allowed by checkPackPath. Blocks.
Status checkPackFolder(const std::string& zipPath, const std::string& folder);

// Writes every file under `folder`/ of the pack into `destDir` (each written
// whole, replacing what is there) except those `keep` holds on to, and
// appends the paths of all of them relative to `destDir` to `written`. Checks as
// checkPackFolder first and writes nothing when that fails. Blocks.
Status unpackPackFolder(const std::string& zipPath, const std::string& folder, const std::string& destDir,
                        const std::function<bool(const std::string& rel)>& keep, std::vector<std::string>& written);

}  // namespace jev
