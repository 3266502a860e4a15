/*
 * Opens pack ZIPs read-only through libzip. Each public call reopens the file through openPack, so
 * the size, entry-count and unpacked-size bounds are checked again on every use. folderEntries is
 * the one place override entries are filtered, normalised and checked. checkPackFolder and
 * unpackPackFolder both go through it, so a bad entry anywhere in a folder fails the call before
 * any entry is written.
 */
#include "core/modpack_zip.h"

#include <zip.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "base/text.h"
#include "core/fs.h"
#include "core/modpack_read.h"

namespace jev {
namespace {

struct ZipCloser {
  // zip_discard closes without writing anything back, which is all a read-only archive needs.
  void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

Result<ZipHandle> openPack(const std::string& zipPath) {
  std::error_code ec;
  const uintmax_t bytes = std::filesystem::file_size(toPath(zipPath), ec);
  if (ec) return Error(strfmt("无法读取整合包 %s: %s", zipPath.c_str(), ec.message().c_str()));
  // The on-disk size is checked before libzip opens the file at all.
  if (bytes > static_cast<uintmax_t>(kMaxPackBytes)) return Error("整合包文件过大，已拒绝");
  int err = 0;
  zip_t* z = zip_open(zipPath.c_str(), ZIP_RDONLY, &err);
  if (!z) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    Error e(strfmt("整合包不是可读的 ZIP 文件: %s", zip_error_strerror(&ze)));
    zip_error_fini(&ze);
    return e;
  }
  ZipHandle h(z);
  const zip_int64_t count = zip_get_num_entries(z, 0);
  // A negative count is libzip's error result and is refused together with too many entries.
  if (count < 0 || count > kMaxPackEntries) return Error("整合包中的条目过多，已拒绝");
  int64_t unpacked = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    // An entry whose size libzip cannot state is refused, since the unpacked total could not be
    // bounded.
    if (zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
      return Error("整合包的条目无法读取");
    }
    // The new size is compared with what remains of the budget instead of adding first, so the sum
    // cannot overflow. With 7 GiB already counted, a 2 GiB entry exceeds the 1 GiB left and is
    // refused.
    if (st.size > static_cast<zip_uint64_t>(kMaxPackUnpackedBytes - unpacked)) {
      return Error("整合包解压后过大，已拒绝");
    }
    unpacked += static_cast<int64_t>(st.size);
  }
  return h;
}

// Reads a whole entry into memory after its declared size passes `maxBytes`.
Result<std::string> readIndex(zip_t* z, zip_uint64_t index, const std::string& name, int64_t maxBytes) {
  zip_stat_t st;
  if (zip_stat_index(z, index, 0, &st) != 0) return Error("无法读取整合包中的 " + name);
  if (st.size > static_cast<zip_uint64_t>(maxBytes)) return Error("整合包中的 " + name + " 过大");
  zip_file_t* f = zip_fopen_index(z, index, 0);
  if (!f) return Error("无法读取整合包中的 " + name);
  std::string out(static_cast<size_t>(st.size), '\0');
  // An empty entry skips the read; a short or failed read then counts as a corrupt entry.
  zip_int64_t n = out.empty() ? 0 : zip_fread(f, out.data(), out.size());
  zip_fclose(f);
  if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) return Error("整合包中的 " + name + " 已损坏");
  return out;
}

bool isLink(zip_t* z, zip_uint64_t index) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attr = 0;
  if (zip_file_get_external_attributes(z, index, 0, &opsys, &attr) != 0) return false;
  // For Unix-made entries the file mode sits in the top 16 bits of the external attributes;
  // masking with 0170000 and matching 0120000 detects a symbolic link. Entries from other systems,
  // or whose attributes cannot be read, are not treated as links.
  return opsys == ZIP_OPSYS_UNIX && ((attr >> 16) & 0170000) == 0120000;
}

// The entries under `folder`/: index and path relative to the folder
// ("" for the folder itself); a link or a path that could leave is the error.
struct FolderEntry {
  // Position of the entry in the archive, used to read it.
  zip_uint64_t index;
  // Path under the folder with "/" separators and no trailing slash.
  std::string rel;
  // Whether the ZIP named it as a directory (trailing "/").
  bool dir;
};

Result<std::vector<FolderEntry>> folderEntries(zip_t* z, const std::string& folder) {
  std::vector<FolderEntry> out;
  const std::string prefix = folder + "/";
  const zip_int64_t count = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* raw = zip_get_name(z, index, ZIP_FL_ENC_GUESS);
    if (!raw) continue;
    std::string name = raw;
    // A name written with "\\" separators means the same folder on Windows.
    std::string slashed = name;
    for (char& c : slashed)
      if (c == '\\') c = '/';
    // The prefix includes the "/", so "overrides" does not match entries of "overrides2".
    if (slashed.rfind(prefix, 0) != 0) continue;
    std::string rel = slashed.substr(prefix.size());
    const bool dir = !rel.empty() && rel.back() == '/';
    if (dir) rel.pop_back();
    // The folder's own entry is skipped, as is a directory name that is nothing but the prefix.
    if (rel.empty()) continue;
    // One link or unsafe path fails the whole listing, so callers receive either every entry or
    // none.
    if (isLink(z, index)) return Error("整合包的 " + folder + " 中有链接 \"" + name + "\"，已拒绝");
    if (Status s = checkPackPath(rel); !s) {
      return Error::wrap("整合包的 " + folder + " 中有不安全的路径 \"" + name + "\"，已拒绝", s.error());
    }
    out.push_back(FolderEntry{index, rel, dir});
  }
  return out;
}

}  // namespace

Result<std::vector<std::string>> packEntries(const std::string& zipPath) {
  Result<ZipHandle> z = openPack(zipPath);
  if (!z) return z.error();
  std::vector<std::string> names;
  const zip_int64_t count = zip_get_num_entries(z->get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* raw = zip_get_name(z->get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    // Entries whose names libzip cannot return are left out of the list.
    if (raw) names.emplace_back(raw);
  }
  return names;
}

Result<std::string> readPackEntry(const std::string& zipPath, const std::string& name, int64_t maxBytes) {
  Result<ZipHandle> z = openPack(zipPath);
  if (!z) return z.error();
  // The lookup is by exact name; a missing entry yields an error naming it.
  const zip_int64_t index = zip_name_locate(z->get(), name.c_str(), 0);
  if (index < 0) return Error("整合包中没有 " + name);
  return readIndex(z->get(), static_cast<zip_uint64_t>(index), name, maxBytes);
}

Status checkPackFolder(const std::string& zipPath, const std::string& folder) {
  Result<ZipHandle> z = openPack(zipPath);
  if (!z) return z.error();
  // The entries are only listed for their checks, then discarded.
  Result<std::vector<FolderEntry>> entries = folderEntries(z->get(), folder);
  if (!entries) return entries.error();
  return {};
}

Status unpackPackFolder(const std::string& zipPath, const std::string& folder, const std::string& destDir,
                        const std::function<bool(const std::string& rel)>& keep, std::vector<std::string>& written) {
  Result<ZipHandle> z = openPack(zipPath);
  if (!z) return z.error();
  Result<std::vector<FolderEntry>> entries = folderEntries(z->get(), folder);
  if (!entries) return entries.error();
  for (const FolderEntry& e : *entries) {
    const std::string dest = joinPath(destDir, e.rel);
    // Directory entries create their folder even when they hold no files.
    if (e.dir) {
      if (Status s = makeDirs(dest); !s) return s;
      continue;
    }
    // A kept file is not overwritten, but it is still recorded in `written` as one of the pack's
    // files.
    if (keep && keep(e.rel)) {
      written.push_back(cleanPath(e.rel));  // still the pack's file, left as the player has it
      continue;
    }
    // Each file is read whole, bounded only by the total unpacked limit that openPack already
    // enforced.
    Result<std::string> bytes = readIndex(z->get(), e.index, folder + "/" + e.rel, kMaxPackUnpackedBytes);
    if (!bytes) return bytes.error();
    // The parent folders are made first, since a ZIP may list a file before its directory or not
    // at all.
    if (Status s = makeDirs(dirName(dest)); !s) return s;
    if (Status s = writeFileAtomic(dest, *bytes); !s) return Error::wrap("写入 " + e.rel + " 失败", s.error());
    written.push_back(cleanPath(e.rel));
  }
  return {};
}

}  // namespace jev
