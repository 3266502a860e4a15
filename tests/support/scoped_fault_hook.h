// Installs a file fault hook for the life of the object.
#pragma once

#include <utility>

#include "platform/file.h"

namespace jev::test {

struct ScopedFaultHook {
  explicit ScopedFaultHook(platform::FileFaultHook h) { platform::setFileFaultHook(std::move(h)); }
  ~ScopedFaultHook() { platform::setFileFaultHook({}); }
};

}  // namespace jev::test
