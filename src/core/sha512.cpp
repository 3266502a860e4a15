/*
 * Computes SHA-512 as lower-case hex, either of bytes in memory in one OpenSSL call or of a file
 * streamed through a digest context in 64 KiB pieces.
 */
#include "core/sha512.h"

#include <openssl/evp.h>

#include <fstream>
#include <memory>

#include "base/text.h"
#include "core/fs.h"

namespace jev {

std::string sha512Hex(std::string_view bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha512(), nullptr);
  return hexLower(md, len);
}

Result<std::string> fileSha512(const std::string& path) {
  std::ifstream in(toPath(path), std::ios::binary);
  if (!in) return Error("无法读取 " + path);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), EVP_sha512(), nullptr);
  char buf[65536];
  // A short last read sets failbit, so read() is false, but gcount() still holds those bytes and
  // they are hashed before the loop ends.
  while (in.read(buf, sizeof buf) || in.gcount() > 0)
    EVP_DigestUpdate(ctx.get(), buf, static_cast<size_t>(in.gcount()));
  if (in.bad()) return Error("读取失败 " + path);
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx.get(), md, &len);
  return hexLower(md, len);
}

}  // namespace jev
