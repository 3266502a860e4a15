/*
 * Base64 through OpenSSL's EVP block functions: each buffer is sized for the worst case, then cut
 * to the length OpenSSL reports.
 */
#include "base/base64.h"

#include <openssl/evp.h>

namespace jev {

std::string base64Encode(std::string_view raw) {
  // Four characters per started three-byte group, plus one for the NUL that EVP_EncodeBlock
  // writes.
  std::string out(4 * ((raw.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(raw.data()), static_cast<int>(raw.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out(3 * text.size() / 4 + 1, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  size_t pad = 0;
  // EVP_DecodeBlock counts "=" padding as zero bytes, so "QQ==" reports 3 and only 1 is kept.
  if (!text.empty() && text.back() == '=') pad = (text.size() >= 2 && text[text.size() - 2] == '=') ? 2 : 1;
  out.resize(static_cast<size_t>(n) - pad);
  return out;
}

}  // namespace jev
