// The settings the page saves, checked field by field before they are kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/settings.h"

namespace jev {

// Why one setting may not be saved.
struct SettingProblem {
  std::string field;   // its key in the settings JSON: "concurrency", "defaultMaxMem", ...
  std::string reason;  // in Chinese, shown beside the field
  bool operator==(const SettingProblem&) const = default;
};

// Every value of `s` that may not be saved, in the order of the settings
// screen: a download concurrency outside 1 ~ 64; a maximum memory under
// 256 MB or over the machine's `machineMB` (when that is 0, unknown, over
// kMaxMemoryBoundMB); a minimum memory below 0 or over the maximum; a game
// directory ("" is the default one) that is not a directory, or where no file
// can be made (it, or the nearest folder above it when it does not exist yet,
// gets a probe file, removed at once). A number 0 stands for its default, as
// the launcher reads it. Empty when all may be saved.
std::vector<SettingProblem> checkSettings(const Settings& s, int64_t machineMB);

// The largest maximum memory allowed when the machine's is unknown: 1 TiB.
inline constexpr int64_t kMaxMemoryBoundMB = 1024 * 1024;
// The smallest maximum memory the game starts with.
inline constexpr int64_t kMinMaxMemoryMB = 256;

}  // namespace jev
