// SHA-1 of bytes fed in pieces, as the lower-case hex that version files and
// asset indexes carry.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"

struct evp_md_ctx_st;

namespace jev {

class Sha1 {
 public:
  Sha1();
  ~Sha1();
  Sha1(const Sha1&) = delete;
  Sha1& operator=(const Sha1&) = delete;

  void update(const void* data, size_t n);
  // 40 lower-case hex digits; ends the hash.
  std::string hex();

 private:
  evp_md_ctx_st* ctx_;
};

// SHA-512 of `bytes` as 128 lower-case hex digits.
std::string sha512Hex(std::string_view bytes);

// SHA-512 of the file at `path` as 128 lower-case hex digits, read in pieces.
Result<std::string> fileSha512(const std::string& path);

// Whether `s` has the form of a SHA-1 digest: 40 hex digits, either case.
bool isSha1Hex(std::string_view s);

}  // namespace jev
