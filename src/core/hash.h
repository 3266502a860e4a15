// SHA-1 of bytes fed in pieces, as the lower-case hex that version files and
// asset indexes carry.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/file.h"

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

// The SHA-1 of an open file, read from its start.
Result<std::string> sha1OfFile(platform::File& f);

// The SHA-1 of the file at `path`, read in pieces.
Result<std::string> sha1OfPath(const std::string& path);

// Whether `s` has the form of a SHA-1 digest: 40 hex digits, either case.
bool isSha1Hex(std::string_view s);

}  // namespace jev
