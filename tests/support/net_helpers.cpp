/*
 * Deterministic test data: randomBytes runs a xorshift generator, one state step per byte, from a
 * state derived from seed. sha1Hex hashes with OpenSSL's SHA1.
 */
#include "support/net_helpers.h"

#include <openssl/sha.h>

namespace jev::test {

std::string randomBytes(size_t n, uint32_t seed) {
  std::string out(n, '\0');
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (size_t i = 0; i < n; i++) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // Each byte is the low 8 bits of the state.
    out[i] = static_cast<char>(x);
  }
  return out;
}

std::string sha1Hex(const std::string& data) {
  unsigned char md[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(data.data()), data.size(), md);
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : md) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

}  // namespace jev::test
