/*
 * Wraps Win32 file calls behind the platform file interface and returns Result/Status values whose
 * Error carries the call name, the path, a reason text and a coarse ErrorCode. Most fallible
 * operations go through attempt(). It first asks injectedFault() for a simulated errno for that
 * FileOp and path, and otherwise runs the real call and records GetLastError on failure. A File
 * holds its HANDLE as an intptr_t, with -1 meaning closed, and each read or write system call
 * moves at most kChunk bytes. Path helpers widen UTF-8 paths before every wide-character API call.
 */
#include <windows.h>
#include <aclapi.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "base/text.h"
#include "platform/file.h"
#include "platform/file_fault.h"
#include "platform/paths.h"
#include "platform/win_text.h"

namespace jev::platform {
namespace {

// What went wrong in one call: an injected errno value or the system's code.
struct Failure {
  // Nonzero only for an injected fault; sysError tests it first, so an injected errno decides the
  // reason text.
  int err = 0;     // errno value, when injected
  DWORD code = 0;  // GetLastError, otherwise
};

// What a failure tells the player.
ErrorCode failureCode(Failure f) {
  // Injected and real failures are checked side by side, so an injected ENOSPC and a real
  // ERROR_HANDLE_DISK_FULL both give DiskFull; anything not listed maps to Unknown.
  if (f.err == ENOSPC || f.code == ERROR_DISK_FULL || f.code == ERROR_HANDLE_DISK_FULL) return ErrorCode::DiskFull;
  if (f.err == EACCES || f.err == EPERM || f.err == EROFS || f.code == ERROR_ACCESS_DENIED ||
      f.code == ERROR_WRITE_PROTECT)
    return ErrorCode::PermissionDenied;
  return ErrorCode::Unknown;
}

Error sysError(const char* call, const std::string& path, Failure f) {
  // The reason comes from strerror for an injected errno and from the system's message text for a
  // GetLastError code; the message has the form "<call> <path>: <reason>".
  std::string reason = f.err ? std::strerror(f.err) : systemErrorText(f.code);
  return Error(strfmt("%s %s: %s", call, path.c_str(), reason.c_str()), ErrorKind::LocalFile, failureCode(f));
}

// Runs a call that answers false on failure; an injected error counts as that
// call's own. An injected EINTR repeats it, as the system's would.
template <class F>
bool attempt(FileOp op, const std::string& path, Failure& f, F call) {
  // Loops only to retry an injected EINTR; a real failure is never retried here. When a fault is
  // injected the real call is not made at all, so nothing is opened, moved or written.
  for (;;) {
    if (int e = injectedFault(op, path)) {
      if (e == EINTR) continue;
      f = {e, 0};
      return false;
    }
    if (call()) return true;
    // GetLastError is read straight after the failed call, before anything else can overwrite it.
    f = {0, GetLastError()};
    return false;
  }
}

HANDLE handleOf(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// Builds the OVERLAPPED that gives a synchronous ReadFile/WriteFile an absolute offset; e.g.
// offset 0x100000005 gives Offset 5 and OffsetHigh 1.
OVERLAPPED at(int64_t offset) {
  OVERLAPPED ov{};
  ov.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu);
  ov.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  return ov;
}

// Win32 transfer lengths are DWORDs, so larger requests are split: read and readAt return at most
// 1 GiB per call, a short count the caller must loop on, while the writeAll variants loop
// themselves.
constexpr DWORD kChunk = 1u << 30;  // one ReadFile/WriteFile moves at most this much

}  // namespace

Result<File> openFile(const std::string& path, OpenMode mode) {
  // Read and ReadRegular keep these defaults: read-only access to an existing file.
  DWORD access = GENERIC_READ, disposition = OPEN_EXISTING;
  switch (mode) {
    case OpenMode::Read:
      break;
    case OpenMode::ReadWriteFresh:
      access = GENERIC_READ | GENERIC_WRITE;
      // CREATE_ALWAYS truncates an existing file to zero length or creates a new one.
      disposition = CREATE_ALWAYS;
      break;
    case OpenMode::WriteNew:
      access = GENERIC_WRITE;
      // CREATE_NEW fails when the name already exists, which makes creation exclusive.
      disposition = CREATE_NEW;
      break;
    case OpenMode::ReadWrite:
      access = GENERIC_READ | GENERIC_WRITE;
      // OPEN_ALWAYS keeps an existing file's content or creates an empty file.
      disposition = OPEN_ALWAYS;
      break;
    case OpenMode::ReadRegular:
      break;
  }
  std::wstring wide = widen(path);
  HANDLE h = INVALID_HANDLE_VALUE;
  Failure f;
  // Others may read, replace and delete the file while it is open, as on Linux.
  if (!attempt(FileOp::Open, path, f, [&] {
        h = CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        return h != INVALID_HANDLE_VALUE;
      }))
    return sysError("open", path, f);
  // A pipe, console or device is refused; directories do not open without backup semantics.
  if (mode == OpenMode::ReadRegular && GetFileType(h) != FILE_TYPE_DISK) {
    // The handle is closed here because no File owns it yet; this error is built without a failure
    // code.
    CloseHandle(h);
    return Error(strfmt("open %s: 不是普通文件", path.c_str()), ErrorKind::LocalFile);
  }
  // The File takes over the handle and keeps the path for its error messages.
  return File(reinterpret_cast<intptr_t>(h), path);
}

Result<size_t> File::read(char* buf, size_t n) {
  DWORD got = 0;
  Failure f;
  if (!attempt(FileOp::Read, path_, f, [&] {
        // With no OVERLAPPED the read starts at the handle's current position and advances it;
        // success with zero bytes means end of file.
        return ReadFile(handleOf(handle_), buf, static_cast<DWORD>(std::min<size_t>(n, kChunk)), &got, nullptr) != 0;
      }))
    return sysError("read", path_, f);
  return static_cast<size_t>(got);
}

Result<size_t> File::readAt(char* buf, size_t n, int64_t offset) {
  DWORD got = 0;
  Failure f;
  if (!attempt(FileOp::Read, path_, f, [&] {
        OVERLAPPED ov = at(offset);
        if (ReadFile(handleOf(handle_), buf, static_cast<DWORD>(std::min<size_t>(n, kChunk)), &got, &ov)) return true;
        // A positioned read at or past the end fails with ERROR_HANDLE_EOF; counting it as success
        // returns 0 bytes, the same end-of-file answer as read().
        return GetLastError() == ERROR_HANDLE_EOF;  // reading at or past the end
      }))
    return sysError("read", path_, f);
  return static_cast<size_t>(got);
}

Status File::writeAll(const char* data, size_t n) {
  while (n > 0) {
    DWORD put = 0;
    Failure f;
    if (!attempt(FileOp::Write, path_, f, [&] {
          return WriteFile(handleOf(handle_), data, static_cast<DWORD>(std::min<size_t>(n, kChunk)), &put, nullptr) !=
                 0;
        }))
      return sysError("write", path_, f);
    // WriteFile may report fewer bytes than asked, and requests over kChunk are split, so the loop
    // advances by what was written until n reaches 0; n == 0 writes nothing and succeeds.
    data += put;
    n -= put;
  }
  return {};
}

Status File::writeAllAt(const char* data, size_t n, int64_t offset) {
  while (n > 0) {
    DWORD put = 0;
    Failure f;
    if (!attempt(FileOp::Write, path_, f, [&] {
          OVERLAPPED ov = at(offset);
          return WriteFile(handleOf(handle_), data, static_cast<DWORD>(std::min<size_t>(n, kChunk)), &put, &ov) != 0;
        }))
      return sysError("write", path_, f);
    data += put;
    n -= put;
    // The offset advances with the data because each OVERLAPPED names an absolute position, not
    // the handle's current one.
    offset += put;
  }
  return {};
}

Status File::truncate(int64_t size) {
  Failure f;
  if (!attempt(FileOp::Truncate, path_, f, [&] {
        FILE_END_OF_FILE_INFO info{};
        // Sets the end of file directly, so the same call can shrink or extend the file.
        info.EndOfFile.QuadPart = size;
        return SetFileInformationByHandle(handleOf(handle_), FileEndOfFileInfo, &info, sizeof info) != 0;
      }))
    return sysError("truncate", path_, f);
  return {};
}

Status File::sync() {
  Failure f;
  // FlushFileBuffers pushes the file's cached data to the device; failures are reported under the
  // POSIX name fsync.
  if (!attempt(FileOp::Sync, path_, f, [&] { return FlushFileBuffers(handleOf(handle_)) != 0; }))
    return sysError("fsync", path_, f);
  return {};
}

Status File::close() {
  if (handle_ < 0) return {};
  HANDLE h = handleOf(handle_);
  // The handle is marked closed before CloseHandle, so a second close() succeeds at once and the
  // handle is never closed twice, even when this close reports an error.
  handle_ = -1;
  int e = injectedFault(FileOp::Close, path_);
  bool ok = CloseHandle(h) != 0;
  // CloseHandle runs even when a fault is injected; an injected error other than EINTR is
  // reported, and an injected EINTR counts as success because the handle is gone either way.
  if (e != 0 && e != EINTR) return sysError("close", path_, {e, 0});
  if (e == 0 && !ok) return sysError("close", path_, {0, GetLastError()});
  return {};
}

// Windows byte-range locks are mandatory: the lock covers one byte far past
// any real file's end, so reads and writes through other handles still work.
Result<bool> File::lockExclusive(bool wait) {
  Failure f;
  if (attempt(FileOp::Lock, path_, f, [&] {
        OVERLAPPED ov{};
        // The locked byte sits at offset 0x7FFFFFFF00000000; every process locking this file must
        // use the same offset for the locks to exclude each other.
        ov.OffsetHigh = 0x7FFFFFFF;
        DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
        return LockFileEx(handleOf(handle_), flags, 0, 1, 0, &ov) != 0;
      }))
    return true;
  // Only a real lock conflict in non-waiting mode answers false; an injected fault or any other
  // code is an error.
  if (!wait && f.err == 0 && (f.code == ERROR_LOCK_VIOLATION || f.code == ERROR_IO_PENDING)) return false;
  return sysError("LockFileEx", path_, f);
}

namespace {
bool fileIdentity(HANDLE h, BY_HANDLE_FILE_INFORMATION& info) { return GetFileInformationByHandle(h, &info) != 0; }
}  // namespace

bool File::isAt(const std::string& path) const {
  // A removed name whose file is still open is "delete pending": it no longer opens.
  HANDLE named = CreateFileW(widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // A name that cannot be opened, missing or delete-pending, counts as not this file.
  if (named == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION mine{}, theirs{};
  // Wine cannot tell the volume of an open file renamed since it was opened
  // (it answers 0); a rename never leaves the volume, so the index decides.
  bool same = fileIdentity(handleOf(handle_), mine) && fileIdentity(named, theirs) &&
              (mine.dwVolumeSerialNumber == 0 || mine.dwVolumeSerialNumber == theirs.dwVolumeSerialNumber) &&
              mine.nFileIndexHigh == theirs.nFileIndexHigh && mine.nFileIndexLow == theirs.nFileIndexLow;
  CloseHandle(named);
  return same;
}

namespace {
FileStamp stampOf(const BY_HANDLE_FILE_INFORMATION& info) {
  FileStamp s;
  // Both 64-bit values are joined from their high and low DWORDs; modified is the raw FILETIME
  // count of 100-nanosecond units, not a Unix time.
  s.size = static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  s.modified = static_cast<int64_t>((static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                    info.ftLastWriteTime.dwLowDateTime);
  // The id joins volume serial and file index, e.g. "1234:0:56", so two ids are equal exactly when
  // all three numbers match.
  s.id = strfmt("%lu:%lu:%lu", static_cast<unsigned long>(info.dwVolumeSerialNumber),
                static_cast<unsigned long>(info.nFileIndexHigh), static_cast<unsigned long>(info.nFileIndexLow));
  return s;
}
}  // namespace

Result<FileStamp> File::stamp() const {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!fileIdentity(handleOf(handle_), info)) return sysError("stat", path_, {0, GetLastError()});
  return stampOf(info);
}

Result<FileStamp> fileStamp(const std::string& path) {
  // No access rights and backup semantics let both files and directories be stamped without
  // reading them; the share flags let a file in use be opened.
  HANDLE h = CreateFileW(widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return sysError("stat", path, {0, GetLastError()});
  BY_HANDLE_FILE_INFORMATION info{};
  bool ok = fileIdentity(h, info);
  // The code is saved before CloseHandle, which could otherwise replace the last-error value.
  DWORD code = ok ? 0 : GetLastError();
  CloseHandle(h);
  if (!ok) return sysError("stat", path, {0, code});
  return stampOf(info);
}

bool isDirectory(const std::string& path) {
  DWORD attrs = GetFileAttributesW(widen(path).c_str());
  // A missing or inaccessible path gives INVALID_FILE_ATTRIBUTES and so answers false rather than
  // failing.
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

Status renameFile(const std::string& from, const std::string& to) {
  Failure f;
  if (!attempt(FileOp::Rename, from, f, [&] {
        // MOVEFILE_REPLACE_EXISTING lets the rename overwrite an existing target, and
        // MOVEFILE_WRITE_THROUGH returns only after the move is flushed to disk.
        return MoveFileExW(widen(from).c_str(), widen(to).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
      })) {
    // Built by hand instead of through sysError so that the message names both paths.
    std::string reason = f.err ? std::strerror(f.err) : systemErrorText(f.code);
    return Error(strfmt("rename %s %s: %s", from.c_str(), to.c_str(), reason.c_str()), ErrorKind::LocalFile,
                 failureCode(f));
  }
  return {};
}

Status removeFile(const std::string& path) {
  Failure f;
  // A missing file or parent directory, real or injected as ENOENT, counts as already removed, so
  // removing twice succeeds.
  if (!attempt(FileOp::Remove, path, f, [&] { return DeleteFileW(widen(path).c_str()) != 0; }) &&
      !(f.err == 0 && (f.code == ERROR_FILE_NOT_FOUND || f.code == ERROR_PATH_NOT_FOUND)) && f.err != ENOENT)
    return sysError("remove", path, f);
  return {};
}

Status makeDir(const std::string& path) {
  Failure f;
  std::wstring wide = widen(path);
  if (attempt(FileOp::MakeDir, path, f, [&] { return CreateDirectoryW(wide.c_str(), nullptr) != 0; })) return {};
  // An existing name succeeds only when it is a directory; a file of that name still fails with
  // the saved ERROR_ALREADY_EXISTS.
  if (f.err == 0 && f.code == ERROR_ALREADY_EXISTS) {
    DWORD attrs = GetFileAttributesW(wide.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) return {};
  }
  return sysError("mkdir", path, f);
}

// Windows files have no permission bits: only the hook's answer counts.
Status setMode(const std::string& path, int mode) {
  Failure f;
  if (!attempt(FileOp::SetMode, path, f, [] { return true; })) return sysError("chmod", path, f);
  return {};
}

Status makeSymlink(const std::string& target, const std::string& link) {
  Failure f;
  std::wstring wideTarget = widen(target);
  for (wchar_t& c : wideTarget)
    if (c == L'/') c = L'\\';  // a link's target keeps its separators as written
  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE lets the link be made without administrator
  // rights where Developer Mode permits it; no directory flag is passed.
  if (!attempt(FileOp::Symlink, link, f, [&] {
        return CreateSymbolicLinkW(widen(link).c_str(), wideTarget.c_str(),
                                   SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
      }))
    return sysError("symlink", link, f);
  return {};
}

// The per-user temporary directory is private to the user already.
Result<std::string> makeTempDir(const std::string& prefix) {
  // Each try appends 8 characters from these 36 to tempDir()/prefix; an existing name is retried,
  // up to 100 times, and any other error ends at once.
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device rd;
  for (int tries = 0; tries < 100; tries++) {
    std::string dir = tempDir() + "/" + prefix;
    for (int i = 0; i < 8; i++) dir.push_back(kLetters[rd() % (sizeof kLetters - 1)]);
    // CreateDirectoryW fails on an existing name, so success means this call created the
    // directory; no fault is injected here.
    if (CreateDirectoryW(widen(dir).c_str(), nullptr)) return dir;
    DWORD code = GetLastError();
    if (code != ERROR_ALREADY_EXISTS) return sysError("mkdir", dir, {0, code});
  }
  return Error("mkdir " + tempDir() + "/" + prefix + ": 没有可用的名字", ErrorKind::LocalFile);
}

Status removeTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(widen(path)), ec);
  // The error_code overload of remove_all reports failure here instead of throwing.
  if (ec) return Error("remove " + path + ": " + ec.message());
  return {};
}

bool isExecutableFile(const std::string& path) {
  DWORD attrs = GetFileAttributesW(widen(path).c_str());
  // Any existing non-directory counts, since only the attributes are tested.
  return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

bool isPrivateDirectory(const std::string& path) {
  std::wstring wide = widen(path);
  DWORD attrs = GetFileAttributesW(wide.c_str());
  // Reparse points such as symbolic links and junctions are refused, so the check never follows a
  // link to a directory elsewhere.
  if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_DIRECTORY) || (attrs & FILE_ATTRIBUTE_REPARSE_POINT))
    return false;
  // Owned by this user; the per-user temporary directory gives others no write access.
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  // owner points into the security descriptor sd, so it is compared before LocalFree releases sd.
  if (GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                            &sd) != ERROR_SUCCESS)
    return false;
  bool mine = false;
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    // The TOKEN_USER and its SID must fit this fixed buffer; if GetTokenInformation fails, mine
    // stays false and the directory is not treated as private.
    alignas(TOKEN_USER) unsigned char buf[256];
    DWORD len = 0;
    if (GetTokenInformation(token, TokenUser, buf, sizeof buf, &len))
      mine = EqualSid(reinterpret_cast<TOKEN_USER*>(buf)->User.Sid, owner) != 0;
    CloseHandle(token);
  }
  LocalFree(sd);
  return mine;
}

}  // namespace jev::platform
