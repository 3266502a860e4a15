#include "core/part_file.h"

#include <memory>
#include <vector>

#include "core/hash.h"

namespace jev {
namespace {

// Committed or removed files can be locked by a waiter after they left the
// temporary name; it then opens the name again. A handful of rounds is plenty.
constexpr int kClaimRounds = 64;

}  // namespace

Result<PartFile> PartFile::claim(const std::string& dest) {
  PartFile part;
  part.dest_ = dest;
  part.tmp_ = dest + ".tmp";
  for (int round = 0; round < kClaimRounds; round++) {
    auto opened = platform::openFile(part.tmp_, platform::OpenMode::ReadWrite);
    if (!opened) return opened.error();
    auto unheld = opened->lockExclusive(false);
    if (!unheld) return unheld.error();
    if (!*unheld) {
      part.waited_ = true;
      if (auto held = opened->lockExclusive(true); !held) return held.error();
    }
    if (!opened->isAt(part.tmp_)) continue;
    part.file_ = std::move(*opened);
    if (Status s = part.reset(); !s) return s.error();
    return part;
  }
  return Error("无法占用临时文件 " + part.tmp_, ErrorKind::LocalFile);
}

PartFile::~PartFile() {
  if (!file_.isOpen()) return;
  // Removed while still locked, so no waiter can take the name's old file.
  if (!committed_) (void)platform::removeFile(tmp_);
  (void)file_.close();
}

Status PartFile::reset() { return file_.truncate(0); }

Result<std::string> PartFile::sha1OnDisk() {
  constexpr size_t kBuf = 256 * 1024;
  auto buf = std::make_unique_for_overwrite<char[]>(kBuf);
  Sha1 h;
  int64_t off = 0;
  for (;;) {
    auto n = file_.readAt(buf.get(), kBuf, off);
    if (!n) return n.error();
    if (*n == 0) return h.hex();
    h.update(buf.get(), *n);
    off += static_cast<int64_t>(*n);
  }
}

Status PartFile::commit() {
  if (Status s = platform::renameFile(tmp_, dest_); !s) return s;
  committed_ = true;
  return {};
}

}  // namespace jev
