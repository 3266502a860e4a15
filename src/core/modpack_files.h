// The pack files of the game directory's modpacks/ folder: the ones saved
// there earlier, offered for install, and a pack the page hands over in
// pieces (a file dropped on the window, whose bytes the page reads but whose
// path it never learns).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/error.h"

namespace jev {

struct SavedPack {
  std::string file;  // name in the folder
  std::string path;  // full path, for goReadModpack
  int64_t size = 0;
};

// The ".mrpack" and ".zip" regular files directly in `dir`, by name; a
// missing folder lists none. Blocks (one directory read).
std::vector<SavedPack> listSavedPacks(const std::string& dir);

// [{"file", "path", "size"}].
nlohmann::ordered_json toJSON(const std::vector<SavedPack>& packs);

// Whether `name` is a plain file name (checkFileName) ending in ".mrpack" or
// ".zip" (either case).
Status checkPackName(const std::string& name);

// Writes one piece of a handed-over pack into dir/<name>.part at `offset`,
// which must be where the pieces so far end (0 starts it afresh); with
// `last`, the part becomes dir/<name> (replacing a pack of that name) and
// its path is returned, else "". A name checkPackName refuses, a gap or
// overlap, or a total beyond kMaxPackBytes writes nothing.
Result<std::string> savePackPiece(const std::string& dir, const std::string& name, int64_t offset,
                                  const std::string& bytes, bool last);

}  // namespace jev
