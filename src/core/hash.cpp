/*
 * Wraps an OpenSSL EVP SHA-1 context. update feeds bytes in any number of pieces, and hex
 * finalizes the context and returns the digest in lower-case hex. The file helpers stream a file
 * through a 256 KiB buffer into one Sha1.
 */
#include "core/hash.h"

#include <openssl/evp.h>

#include <memory>

#include "base/text.h"

namespace jev {

Sha1::Sha1() : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx_, EVP_sha1(), nullptr); }

Sha1::~Sha1() { EVP_MD_CTX_free(ctx_); }

void Sha1::update(const void* data, size_t n) { EVP_DigestUpdate(ctx_, data, n); }

std::string Sha1::hex() {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // The context is not re-initialized after this, so hex must be the last call on a Sha1.
  EVP_DigestFinal_ex(ctx_, md, &len);
  return hexLower(md, len);
}

Result<std::string> sha1OfFile(platform::File& f) {
  constexpr size_t kBuf = 256 * 1024;
  auto buf = std::make_unique_for_overwrite<char[]>(kBuf);
  Sha1 h;
  for (;;) {
    auto n = f.read(buf.get(), kBuf);
    if (!n) return n.error();
    // A read of zero bytes is the end of the file; a read error is returned as it is.
    if (*n == 0) return h.hex();
    h.update(buf.get(), *n);
  }
}

Result<std::string> sha1OfPath(const std::string& path) {
  auto f = platform::openFile(path, platform::OpenMode::Read);
  if (!f) return f.error();
  return sha1OfFile(*f);
}

bool isSha1Hex(std::string_view s) {
  // The length is checked before the characters.
  if (s.size() != 40) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

}  // namespace jev
