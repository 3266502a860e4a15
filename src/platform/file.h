// The file calls of the launcher's core, in one thin layer: every open,
// positional read and write, sync, truncate, rename, mode change and link
// goes through here. Errors read "<call> <path>: <system's reason>".
// Interrupted calls are repeated; short writes are continued.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "base/error.h"

namespace jev::platform {

enum class OpenMode {
  Read,            // existing file, read only
  ReadWriteFresh,  // created or emptied, read and write
  WriteNew,        // created, must not exist yet; mode 0644 whatever the mask
  ReadWrite,       // created when missing, contents kept, read and write
  ReadRegular,     // existing regular file, read only; anything else (a FIFO,
                   // a device) is refused without waiting on it
};

// What tells one state of a file from another without reading it.
struct FileStamp {
  int64_t size = 0;
  int64_t modified = 0;  // last write, in the system's finest unit (ns; 100 ns on Windows)
  std::string id;        // the file itself: device and inode, or volume and file index
  bool operator==(const FileStamp&) const = default;
};

// An open file, closed with the object. Move-only.
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool isOpen() const { return handle_ >= 0; }
  const std::string& path() const { return path_; }

  // Up to `n` bytes at the current position; 0 at the end.
  Result<size_t> read(char* buf, size_t n);
  // Up to `n` bytes at `offset`; 0 at the end.
  Result<size_t> readAt(char* buf, size_t n, int64_t offset);
  // All `n` bytes at the current position.
  Status writeAll(const char* data, size_t n);
  // All `n` bytes at `offset`. Safe from several threads on disjoint ranges.
  Status writeAllAt(const char* data, size_t n, int64_t offset);
  Status truncate(int64_t size);
  // Waits until the contents are on the disk.
  Status sync();
  // Closes now, reporting what the system says (a late write error).
  Status close();
  // Takes the advisory lock on this open file that other processes (and
  // other opens in this one) honour; released on close. Returns false at once
  // when someone else holds it and `wait` is off; otherwise blocks.
  Result<bool> lockExclusive(bool wait);
  // Whether `path` still names this open file (not removed or replaced).
  bool isAt(const std::string& path) const;
  // The open file's stamp.
  Result<FileStamp> stamp() const;

 private:
  friend Result<File> openFile(const std::string& path, OpenMode mode);
  File(intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  intptr_t handle_ = -1;
  std::string path_;
};

Result<File> openFile(const std::string& path, OpenMode mode);

// The stamp of the file at `path` (links followed).
Result<FileStamp> fileStamp(const std::string& path);
// Whether `path` is a directory (links followed).
bool isDirectory(const std::string& path);

// Replaces `to` with `from` in one step (same file system).
Status renameFile(const std::string& from, const std::string& to);
// Removes a file; a missing one is no error.
Status removeFile(const std::string& path);
// Creates one directory with mode 0755; an existing directory is no error.
Status makeDir(const std::string& path);
// Sets the permission bits (ignored where the system has none).
Status setMode(const std::string& path, int mode);
// Creates `link` pointing at `target` (relative to the link's directory).
Status makeSymlink(const std::string& target, const std::string& link);
// Creates a fresh directory readable only by this user under the system's
// temporary directory, named `prefix` followed by a random suffix.
Result<std::string> makeTempDir(const std::string& prefix);
// Removes `path` and everything below it (links are removed, not followed);
// a missing path is no error.
Status removeTree(const std::string& path);
// Whether `path` is a regular file this process may execute.
bool isExecutableFile(const std::string& path);
// Whether `path` is a directory (not a link to one) of this user that no one
// else may write to.
bool isPrivateDirectory(const std::string& path);

// Test seam: before each call the hook may name an error (an errno value,
// such as ENOSPC or EINTR) that the call then fails with as if the system had
// said it; 0 lets the call through. An empty hook removes it.
enum class FileOp { Open, Read, Write, Sync, Truncate, Close, Rename, Remove, MakeDir, SetMode, Symlink, Lock };
using FileFaultHook = std::function<int(FileOp op, const std::string& path)>;
void setFileFaultHook(FileFaultHook hook);

}  // namespace jev::platform
