// The downloader's back-off pauses, recorded instead of slept.
#pragma once

#include <chrono>
#include <mutex>
#include <vector>

#include "core/download.h"

namespace jev::test {

struct Pauses {
  std::mutex mu;
  std::vector<long> ms;
  PauseFunc func() {
    return [this](std::chrono::milliseconds d) {
      std::lock_guard lock(mu);
      ms.push_back(static_cast<long>(d.count()));
    };
  }
};

}  // namespace jev::test
