// The temporary file of one transfer, "<dest>.tmp", claimed under an advisory
// lock that other launcher processes honour too: two writers never share it,
// and the bytes renamed onto `dest` are the ones this transfer verified.
#pragma once

#include <string>

#include "base/error.h"
#include "platform/file.h"

namespace jev {

class PartFile {
 public:
  // Claims "<dest>.tmp", emptied, waiting while another transfer holds it.
  // Blocks for as long as that transfer runs.
  static Result<PartFile> claim(const std::string& dest);

  PartFile(PartFile&&) = default;
  PartFile& operator=(PartFile&&) = default;
  // Removes the temporary file unless it was committed, then lets it go.
  ~PartFile();

  platform::File& file() { return file_; }
  const std::string& dest() const { return dest_; }
  // Whether another transfer held the file first (it may have put `dest` in place).
  bool waited() const { return waited_; }

  // Empties the file for the next attempt.
  Status reset();
  // The SHA-1 of what is on disk now, as 40 lower-case hex digits.
  Result<std::string> sha1OnDisk();
  // Renames the file onto `dest` while still holding it.
  Status commit();

 private:
  PartFile() = default;
  std::string dest_, tmp_;
  platform::File file_;
  bool waited_ = false;
  bool committed_ = false;
};

}  // namespace jev
