// The user's data protection (DPAPI): only this Windows user on this machine
// can unprotect the value. Stored form: "jevdpapi1:" + Base64(protected blob).
#include <windows.h>
#include <dpapi.h>
#include <openssl/evp.h>

#include <optional>

#include "base/text.h"
#include "platform/secret.h"
#include "platform/win_text.h"

namespace jev::platform {
namespace {

constexpr std::string_view kMarker = "jevdpapi1:";

std::string base64Encode(const std::string& raw) {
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
  if (!text.empty() && text.back() == '=') pad = (text.size() >= 2 && text[text.size() - 2] == '=') ? 2 : 1;
  out.resize(static_cast<size_t>(n) - pad);
  return out;
}

DATA_BLOB blobOf(std::string_view s) {
  return DATA_BLOB{static_cast<DWORD>(s.size()), reinterpret_cast<BYTE*>(const_cast<char*>(s.data()))};
}

std::string takeBlob(DATA_BLOB& b) {
  std::string s(reinterpret_cast<char*>(b.pbData), b.cbData);
  SecureZeroMemory(b.pbData, b.cbData);
  LocalFree(b.pbData);
  return s;
}

}  // namespace

Result<std::string> protectSecret(std::string_view clear) {
  DATA_BLOB in = blobOf(clear), out{};
  if (!CryptProtectData(&in, L"JEV Launcher", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
    return Error("加密失败: " + systemErrorText(GetLastError()));
  return std::string(kMarker) + base64Encode(takeBlob(out));
}

Result<std::string> unprotectSecret(std::string_view stored) {
  if (!startsWith(stored, kMarker)) return Error("不是受保护的值");
  auto raw = base64Decode(stored.substr(kMarker.size()));
  if (!raw || raw->empty()) return Error("受保护的值已损坏");
  DATA_BLOB in = blobOf(*raw), out{};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
    return Error("无法解密受保护的值: " + systemErrorText(GetLastError()));
  return takeBlob(out);
}

}  // namespace jev::platform
