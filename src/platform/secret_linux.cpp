// AES-256-GCM with a random key kept in the user's data directory (mode 0600).
// Stored form: "jevsecret1:" + Base64(nonce[12] || ciphertext || tag[16]).
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "base/base64.h"
#include "base/log.h"
#include "base/text.h"
#include "platform/secret.h"

namespace jev::platform {
namespace {

constexpr std::string_view kMarker = kLinuxSecretMarker;
constexpr size_t kKeySize = 32, kNonceSize = 12, kTagSize = 16;

std::string keyPath() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (xdg && *xdg) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : "/tmp") + "/.local/share";
  }
  return base + "/jev-launcher/secret.key";
}

// The key in the file at `path`; `damaged` tells a file that is there but
// does not hold a whole key from one that cannot be read at all.
Result<std::string> readKey(const std::string& path, bool* damaged = nullptr) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error(strfmt("open %s: %s", path.c_str(), std::strerror(errno)));
  std::string key(kKeySize, '\0');
  ssize_t n = read(fd, key.data(), kKeySize);
  close(fd);
  if (n != static_cast<ssize_t>(kKeySize)) {
    if (damaged) *damaged = n >= 0;
    return Error("密钥文件已损坏: " + path);
  }
  return key;
}

// Writes a new random key to `path` (0600): created when `fresh`, otherwise
// replacing the file there in one rename.
Result<std::string> writeNewKey(const std::string& path, bool fresh) {
  std::string key(kKeySize, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeySize) != 1) return Error("无法生成密钥");
  std::string target = fresh ? path : path + ".new";
  int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0 && !fresh && errno == EEXIST) {
    unlink(target.c_str());  // left by an earlier replacement that did not finish
    fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  }
  if (fd < 0) {
    if (fresh && errno == EEXIST) return readKey(path);  // another process made it first
    return Error(strfmt("create %s: %s", target.c_str(), std::strerror(errno)));
  }
  bool ok = write(fd, key.data(), kKeySize) == static_cast<ssize_t>(kKeySize);
  ok = fsync(fd) == 0 && ok;
  close(fd);
  if (ok && !fresh) ok = rename(target.c_str(), path.c_str()) == 0;
  if (!ok) {
    unlink(target.c_str());
    return Error("写入密钥失败: " + path);
  }
  return key;
}

// Loads the user's key, creating it on first use. When storing (`create`), a
// damaged key file is replaced by a new key: what it protected is lost
// either way, and every later save would fail on it.
Result<std::string> userKey(bool create) {
  static std::mutex mu;
  std::lock_guard lock(mu);
  std::string path = keyPath();
  if (access(path.c_str(), F_OK) == 0 || !create) {
    bool damaged = false;
    auto key = readKey(path, &damaged);
    if (key || !create || !damaged) return key;
    logLine("密钥文件已损坏，已换用新密钥: " + path);
    return writeNewKey(path, false);
  }

  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  if (ec) return Error(strfmt("mkdir %s: %s", path.c_str(), ec.message().c_str()));
  return writeNewKey(path, true);
}

struct CipherCtx {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

}  // namespace

Result<std::string> protectSecret(std::string_view clear) {
  auto key = userKey(true);
  if (!key) return key.error();
  unsigned char nonce[kNonceSize];
  if (RAND_bytes(nonce, kNonceSize) != 1) return Error("无法生成随机数");

  CipherCtx c;
  std::string cipher(clear.size(), '\0');
  int len = 0;
  unsigned char tag[kTagSize];
  const auto* k = reinterpret_cast<const unsigned char*>(key->data());
  if (!c.ctx || EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, k, nonce) != 1 ||
      EVP_EncryptUpdate(c.ctx, reinterpret_cast<unsigned char*>(cipher.data()), &len,
                        reinterpret_cast<const unsigned char*>(clear.data()), static_cast<int>(clear.size())) != 1 ||
      EVP_EncryptFinal_ex(c.ctx, nullptr, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, tag) != 1)
    return Error("加密失败");

  std::string raw(reinterpret_cast<char*>(nonce), kNonceSize);
  raw += cipher;
  raw.append(reinterpret_cast<char*>(tag), kTagSize);
  return std::string(kMarker) + base64Encode(raw);
}

Result<std::string> unprotectSecret(std::string_view stored) {
  if (!startsWith(stored, kMarker)) return Error("不是受保护的值");
  auto raw = base64Decode(stored.substr(kMarker.size()));
  if (!raw || raw->size() < kNonceSize + kTagSize) return Error("受保护的值已损坏");
  auto key = userKey(false);
  if (!key) return key.error();

  const auto* bytes = reinterpret_cast<const unsigned char*>(raw->data());
  size_t cipherLen = raw->size() - kNonceSize - kTagSize;
  std::string clear(cipherLen, '\0');
  unsigned char tag[kTagSize];
  std::memcpy(tag, bytes + kNonceSize + cipherLen, kTagSize);
  CipherCtx c;
  int len = 0;
  const auto* k = reinterpret_cast<const unsigned char*>(key->data());
  if (!c.ctx || EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, k, bytes) != 1 ||
      EVP_DecryptUpdate(c.ctx, reinterpret_cast<unsigned char*>(clear.data()), &len, bytes + kNonceSize,
                        static_cast<int>(cipherLen)) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag) != 1 ||
      EVP_DecryptFinal_ex(c.ctx, nullptr, &len) != 1)
    return Error("无法解密受保护的值");
  return clear;
}

}  // namespace jev::platform
