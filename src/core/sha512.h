// SHA-512 as the lower-case hex that modpack indexes carry.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace jev {

// SHA-512 of `bytes` as 128 lower-case hex digits.
std::string sha512Hex(std::string_view bytes);

// SHA-512 of the file at `path` as 128 lower-case hex digits, read in pieces.
Result<std::string> fileSha512(const std::string& path);

}  // namespace jev
