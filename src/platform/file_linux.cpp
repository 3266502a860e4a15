/*
 * Implements the file layer with POSIX calls on Linux. Calls the test hook may fault go through
 * retrying, which asks the hook first and repeats on EINTR; failures become LocalFile errors from
 * sysError, naming the call, the path and strerror's text, with errno mapped to a code the player
 * is shown. A File's handle_ holds the int descriptor, and stamps combine size, nanosecond
 * modification time and device:inode.
 */
#include "platform/file.h"
#include "platform/file_fault.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <cerrno>
#include <cstring>

#include "base/text.h"
#include "platform/paths.h"

namespace jev::platform {
namespace {

// What an errno value tells the player.
ErrorCode errnoCode(int err) {
  // ENOSPC and EDQUOT both count as a full disk; EACCES, EPERM and EROFS as refused permission.
  switch (err) {
    case ENOSPC:
    case EDQUOT:
      return ErrorCode::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
      return ErrorCode::PermissionDenied;
    default:
      return ErrorCode::Unknown;
  }
}

Error sysError(const char* call, const std::string& path, int err) {
  return Error(strfmt("%s %s: %s", call, path.c_str(), std::strerror(err)), ErrorKind::LocalFile, errnoCode(err));
}

// Runs a call that answers -1 with errno on failure; an injected error counts
// as that call's own. EINTR, real or injected, repeats it.
template <class F>
auto retrying(FileOp op, const std::string& path, F call) -> decltype(call()) {
  for (;;) {
    // The hook is asked again on every repeat, so a test can inject EINTR once and let the next
    // attempt through.
    if (int e = injectedFault(op, path)) {
      errno = e;
      if (e == EINTR) continue;
      return -1;
    }
    auto r = call();
    // errno is read only after a negative answer, so a stale EINTR left over from an earlier call
    // is ignored on success.
    if (r < 0 && errno == EINTR) continue;
    return r;
  }
}

}  // namespace

Result<File> openFile(const std::string& path, OpenMode mode) {
  int flags = O_CLOEXEC;
  mode_t perms = 0;
  switch (mode) {
    case OpenMode::Read:
      flags |= O_RDONLY;
      break;
    case OpenMode::ReadWriteFresh:
      flags |= O_RDWR | O_CREAT | O_TRUNC;
      perms = 0666;
      break;
    case OpenMode::WriteNew:
      flags |= O_WRONLY | O_CREAT | O_EXCL;
      perms = 0644;
      break;
    case OpenMode::ReadWrite:
      flags |= O_RDWR | O_CREAT;
      perms = 0666;
      break;
    case OpenMode::ReadRegular:
      // O_NONBLOCK lets a FIFO without a writer open at once instead of blocking; the fstat below
      // then refuses it.
      flags |= O_RDONLY | O_NONBLOCK;
      break;
  }
  int fd = retrying(FileOp::Open, path, [&] { return ::open(path.c_str(), flags, perms); });
  if (fd < 0) return sysError("open", path, errno);
  if (mode == OpenMode::WriteNew) (void)::fchmod(fd, 0644);  // independent of the process's mask
  if (mode == OpenMode::ReadRegular) {
    struct stat st {};
    // fstat on the descriptor checks the very file that was opened, not whatever the path names
    // later.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return Error(strfmt("open %s: 不是普通文件", path.c_str()), ErrorKind::LocalFile);
    }
  }
  return File(fd, path);
}

Result<size_t> File::read(char* buf, size_t n) {
  ssize_t r = retrying(FileOp::Read, path_, [&] { return ::read(static_cast<int>(handle_), buf, n); });
  if (r < 0) return sysError("read", path_, errno);
  return static_cast<size_t>(r);
}

Result<size_t> File::readAt(char* buf, size_t n, int64_t offset) {
  ssize_t r = retrying(FileOp::Read, path_, [&] { return ::pread(static_cast<int>(handle_), buf, n, offset); });
  if (r < 0) return sysError("read", path_, errno);
  return static_cast<size_t>(r);
}

Status File::writeAll(const char* data, size_t n) {
  while (n > 0) {
    // Each short write advances data and shrinks n: 10 bytes taken as 6 then 4 take two calls.
    ssize_t w = retrying(FileOp::Write, path_, [&] { return ::write(static_cast<int>(handle_), data, n); });
    if (w < 0) return sysError("write", path_, errno);
    data += w;
    n -= static_cast<size_t>(w);
  }
  return {};
}

Status File::writeAllAt(const char* data, size_t n, int64_t offset) {
  while (n > 0) {
    // pwrite leaves the shared file position alone, which is what lets threads write disjoint
    // ranges; the offset advances with each partial write.
    ssize_t w = retrying(FileOp::Write, path_, [&] { return ::pwrite(static_cast<int>(handle_), data, n, offset); });
    if (w < 0) return sysError("write", path_, errno);
    data += w;
    n -= static_cast<size_t>(w);
    offset += w;
  }
  return {};
}

Status File::truncate(int64_t size) {
  if (retrying(FileOp::Truncate, path_, [&] { return ::ftruncate(static_cast<int>(handle_), size); }) != 0)
    return sysError("truncate", path_, errno);
  return {};
}

Status File::sync() {
  if (retrying(FileOp::Sync, path_, [&] { return ::fsync(static_cast<int>(handle_)); }) != 0)
    return sysError("fsync", path_, errno);
  return {};
}

Status File::close() {
  if (handle_ < 0) return {};
  int fd = static_cast<int>(handle_);
  // Cleared first, so a later close or the destructor does nothing even when this one fails.
  handle_ = -1;
  // Never repeated: after EINTR the descriptor is already gone on Linux.
  int e = injectedFault(FileOp::Close, path_);
  int rc = ::close(fd);
  if (e == 0 && rc != 0 && errno != EINTR) e = errno;
  if (e != 0 && e != EINTR) return sysError("close", path_, e);
  return {};
}

Result<bool> File::lockExclusive(bool wait) {
  int op = LOCK_EX | (wait ? 0 : LOCK_NB);
  // With wait on, a signal's EINTR restarts the blocking wait rather than failing it.
  if (retrying(FileOp::Lock, path_, [&] { return ::flock(static_cast<int>(handle_), op); }) == 0) return true;
  // Lock held elsewhere and wait off: false, not an error.
  if (!wait && errno == EWOULDBLOCK) return false;
  return sysError("flock", path_, errno);
}

bool File::isAt(const std::string& path) const {
  struct stat mine {
  }, named{};
  // stat follows links; the answer is false when either stat fails, as when the path was removed.
  return ::fstat(static_cast<int>(handle_), &mine) == 0 && ::stat(path.c_str(), &named) == 0 &&
         mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

namespace {
FileStamp stampOf(const struct stat& st) {
  FileStamp s;
  s.size = static_cast<int64_t>(st.st_size);
  // Seconds times 10^9 plus nanoseconds: 2 s and 5 ns give 2000000005.
  s.modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.id = strfmt("%llu:%llu", (unsigned long long)st.st_dev, (unsigned long long)st.st_ino);
  return s;
}
}  // namespace

Result<FileStamp> File::stamp() const {
  struct stat st {};
  if (::fstat(static_cast<int>(handle_), &st) != 0) return sysError("fstat", path_, errno);
  return stampOf(st);
}

Result<FileStamp> fileStamp(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return sysError("stat", path, errno);
  return stampOf(st);
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Status renameFile(const std::string& from, const std::string& to) {
  if (retrying(FileOp::Rename, from, [&] { return ::rename(from.c_str(), to.c_str()); }) != 0)
    return Error(strfmt("rename %s %s: %s", from.c_str(), to.c_str(), std::strerror(errno)), ErrorKind::LocalFile,
                 errnoCode(errno));
  return {};
}

Status removeFile(const std::string& path) {
  // A missing file, including an injected ENOENT, counts as removed.
  if (retrying(FileOp::Remove, path, [&] { return ::unlink(path.c_str()); }) != 0 && errno != ENOENT)
    return sysError("remove", path, errno);
  return {};
}

Status makeDir(const std::string& path) {
  if (retrying(FileOp::MakeDir, path, [&] { return ::mkdir(path.c_str(), 0755); }) == 0) return {};
  int err = errno;
  struct stat st {};
  // EEXIST succeeds only when the existing entry is a directory (links followed); the mkdir errno
  // is saved before stat could overwrite it.
  if (err == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
  return sysError("mkdir", path, err);
}

Status setMode(const std::string& path, int mode) {
  if (retrying(FileOp::SetMode, path, [&] { return ::chmod(path.c_str(), static_cast<mode_t>(mode)); }) != 0)
    return sysError("chmod", path, errno);
  return {};
}

Status makeSymlink(const std::string& target, const std::string& link) {
  if (retrying(FileOp::Symlink, link, [&] { return ::symlink(target.c_str(), link.c_str()); }) != 0)
    return sysError("symlink", link, errno);
  return {};
}

Result<std::string> makeTempDir(const std::string& prefix) {
  // mkdtemp swaps the six X for random characters and creates the directory with mode 0700.
  std::string tmpl = tempDir() + "/" + prefix + "XXXXXX";
  if (::mkdtemp(tmpl.data()) == nullptr) return sysError("mkdtemp", tmpl, errno);
  return tmpl;
}

Status removeTree(const std::string& path) {
  std::error_code ec;
  // The error_code overload reports instead of throwing; remove_all deletes links themselves and
  // treats a missing path as nothing to remove.
  std::filesystem::remove_all(path, ec);
  if (ec) return Error("remove " + path + ": " + ec.message());
  return {};
}

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  // stat follows links, so a link to an executable file counts; access checks X_OK against the
  // real user ID.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool isPrivateDirectory(const std::string& path) {
  struct stat st {};
  // lstat, so a link to a directory fails; the owner must be the effective user and the group and
  // other write bits must be clear.
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace jev::platform
