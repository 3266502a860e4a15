// The launcher's default numbers, each in one place.
#pragma once

namespace jev {

inline constexpr int kDefaultMaxMemMB = 2048;     // game heap limit when none is set
inline constexpr int kDefaultMinMemMB = 512;      // initial game heap when none is set
inline constexpr int kDefaultConcurrency = 16;    // library downloads and ranges of one file
inline constexpr int kMaxConcurrency = 64;        // the most the settings may ask for
inline constexpr int kSmallFileConcurrency = 32;  // assets and Java runtime files

}  // namespace jev
