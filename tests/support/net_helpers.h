// Helpers for network tests: deterministic file bodies and their SHA-1.
#pragma once

#include <cstdint>
#include <string>

namespace jev::test {

// `n` pseudo-random bytes, the same for the same seed.
std::string randomBytes(size_t n, uint32_t seed = 1);

// SHA-1 of `data` as 40 lower-case hex digits.
std::string sha1Hex(const std::string& data);

}  // namespace jev::test
