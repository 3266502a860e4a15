// The files an install needed and did not get, across all of its batches.
#pragma once

#include <mutex>
#include <optional>

#include "base/error.h"

namespace jev {

// Shared by the batches of one install; safe from their worker threads.
class MissingFiles {
 public:
  // One more file is missing because of `why`.
  void add(const Error& why) {
    std::lock_guard lock(mu_);
    count_++;
    // The first of the most telling kind: a full disk outranks later 404s.
    if (!reason_ || why.kind() > reason_->kind()) reason_ = why;
  }
  int count() const {
    std::lock_guard lock(mu_);
    return count_;
  }
  // The reason to show, when any file is missing.
  std::optional<Error> reason() const {
    std::lock_guard lock(mu_);
    return reason_;
  }

 private:
  mutable std::mutex mu_;
  int count_ = 0;
  std::optional<Error> reason_;
};

}  // namespace jev
