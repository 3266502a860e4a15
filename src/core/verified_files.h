// What the launcher knows of the files it has checked: each game directory
// keeps a record, "<game directory>/.jev-verified-files", of every file whose
// bytes matched their SHA-1, with the file's stamp at that moment (size,
// modification time, file id). A file whose stamp is still the recorded one
// need not be read again; a file changed in place has a new modification
// time, a replaced one a new id, and both are read again.
//
// A game directory is the nearest directory above a file that holds both
// "versions" and "libraries"; files elsewhere have no record.
//
// A record written on another machine, or damaged (its closing checksum does
// not match), counts as empty. Records are replaced whole by a rename, so a
// reader never sees half of one; writers take turns under the lock of the
// record's temporary file and merge what others wrote meanwhile, so two
// launcher processes sharing a game directory lose nothing of each other's.
// A record keeps at most kMaxVerifiedFiles files.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

#include "base/error.h"
#include "platform/file.h"

namespace jev {

inline constexpr size_t kMaxVerifiedFiles = 200000;
inline constexpr const char* kVerifiedFilesName = ".jev-verified-files";

// The records one download call reads and adds to. Any thread may call.
class VerifiedFiles {
 public:
  // Whether the file at `path` is known to hold `sha1`: its stamp now is the
  // one recorded with that SHA-1.
  bool known(const std::string& path, const std::string& sha1);

  // The file at `path`, whose stamp was `stamp` while it was read, holds `sha1`.
  void note(const std::string& path, const platform::FileStamp& stamp, const std::string& sha1);

  // Writes what was noted into the records on disk. A record that cannot be
  // written is only slower next time: the error says which.
  Status save();

  struct Entry {
    std::string sha1;
    platform::FileStamp stamp;
  };
  // A game directory's record: path below it ('/'-separated) -> entry.
  using Entries = std::map<std::string, Entry>;

 private:
  struct Root {
    Entries onDisk;  // as read at first use
    Entries noted;   // by this call
  };
  // The game directory of the file at `path` and the file's path below it,
  // or {"", ""}. Called with mu_ held.
  std::pair<std::string, std::string> locate(const std::string& path);
  Root& root(const std::string& dir);

  std::mutex mu_;
  std::map<std::string, Root> roots_;             // by game directory
  std::map<std::string, std::string> gameDirOf_;  // directory -> its game directory, or ""
};

// The record of the game directory `dir` as on disk; empty when there is
// none, or it is damaged or from another machine.
VerifiedFiles::Entries readVerifiedFiles(const std::string& dir);

}  // namespace jev
