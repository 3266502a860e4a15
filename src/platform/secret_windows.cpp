// The user's data protection (DPAPI): only this Windows user on this machine
// can unprotect the value. Stored form: "jevdpapi1:" + Base64(protected blob).
#include <windows.h>
// after windows.h, which it needs
#include <dpapi.h>

#include "base/base64.h"
#include "base/text.h"
#include "platform/secret.h"
#include "platform/win_text.h"

namespace jev::platform {
namespace {

constexpr std::string_view kMarker = kWindowsSecretMarker;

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
