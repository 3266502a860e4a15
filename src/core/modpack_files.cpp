/*
 * Lists and receives pack files in a folder. listSavedPacks and toJSON give the page the packs
 * already there. savePackPiece appends pieces of a dropped file to a ".part" file, checks that
 * each piece begins exactly where the file ends, and renames it into place on the last piece.
 * checkPackName guards both the listing and each write, so only plain .mrpack or .zip names are
 * touched.
 */
#include "core/modpack_files.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/text.h"
#include "core/file_name.h"
#include "core/fs.h"
#include "core/modpack_read.h"
#include "platform/file.h"

namespace jev {

std::vector<SavedPack> listSavedPacks(const std::string& dir) {
  std::vector<SavedPack> out;
  std::error_code ec;
  // A read error, a missing folder included, ends the loop; entries read so far are returned.
  for (std::filesystem::directory_iterator it(toPath(dir), ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = pathText(it->path().filename());
    if (!it->is_regular_file(ec) || !checkPackName(name)) continue;
    auto size = it->file_size(ec);
    // A failed size read records 0 rather than dropping the pack.
    out.push_back({name, joinPath(dir, name), ec ? 0 : static_cast<int64_t>(size)});
  }
  std::sort(out.begin(), out.end(), [](const SavedPack& a, const SavedPack& b) { return a.file < b.file; });
  return out;
}

nlohmann::ordered_json toJSON(const std::vector<SavedPack>& packs) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const SavedPack& p : packs) out.push_back({{"file", p.file}, {"path", p.path}, {"size", p.size}});
  return out;
}

Status checkPackName(const std::string& name) {
  if (Status s = checkFileName(name); !s) return s;
  std::string lower = lowerASCII(name);
  if (!endsWith(lower, ".mrpack") && !endsWith(lower, ".zip"))
    return Error("不是整合包文件（.mrpack 或 .zip）: " + name);
  return {};
}

Result<std::string> savePackPiece(const std::string& dir, const std::string& name, int64_t offset,
                                  const std::string& bytes, bool last) {
  if (Status s = checkPackName(name); !s) return s.error();
  // The test is written as offset > limit - size so the sum cannot overflow; a negative offset is
  // refused too.
  if (offset < 0 || offset > kMaxPackBytes - static_cast<int64_t>(bytes.size()))
    return Error("整合包文件过大: " + name);
  if (Status s = makeDirs(dir); !s) return Error::wrap("无法创建 " + dir, s.error());
  const std::string part = joinPath(dir, name + ".part");
  auto file =
      platform::openFile(part, offset == 0 ? platform::OpenMode::ReadWriteFresh : platform::OpenMode::ReadWrite);
  if (!file) return Error::wrap("无法写入 " + part, file.error());
  auto stamp = file->stamp();
  if (!stamp) return stamp.error();
  // The part's current size must equal the offset. After pieces of 100 and 100 bytes it is 200, so
  // a repeated piece at 100 or a skipped one at 300 is refused.
  if (stamp->size != offset) return Error("整合包传输中断，请重新拖入: " + name);
  if (Status s = file->writeAllAt(bytes.data(), bytes.size(), offset); !s) return s.error();
  if (Status s = file->close(); !s) return s.error();
  // "" tells the page more pieces are expected.
  if (!last) return std::string();
  const std::string dest = joinPath(dir, name);
  if (Status s = platform::renameFile(part, dest); !s) return s.error();
  return dest;
}

}  // namespace jev
