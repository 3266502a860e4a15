// One transfer at a time per destination path: two writers of one file would
// share its ".tmp" file and corrupt each other.
#pragma once

#include <string>

namespace jev {

// Holds the process-wide lock of one destination path while alive.
class DestLock {
 public:
  explicit DestLock(const std::string& dest);
  ~DestLock();
  DestLock(const DestLock&) = delete;
  DestLock& operator=(const DestLock&) = delete;

  struct Entry;

 private:
  std::string key_;
  Entry* entry_;
};

}  // namespace jev
