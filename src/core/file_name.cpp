#include "core/file_name.h"

#include <array>

#include "base/text.h"

namespace jev {
namespace {

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Windows takes the part before the first dot, without trailing spaces, as
// the device name: "nul.jar" and "CON .txt" are devices too.
bool isWindowsDeviceName(std::string_view name) {
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  std::string u = upper(stem);
  static const std::array<std::string_view, 6> fixed = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (std::string_view f : fixed)
    if (u == f) return true;
  if (u.size() == 4 && (u.starts_with("COM") || u.starts_with("LPT")) && u[3] >= '0' && u[3] <= '9') return true;
  // COM¹, COM², COM³ and the same LPT names are devices as well.
  for (std::string_view sup : {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"})
    if (u.size() == 3 + sup.size() && (u.starts_with("COM") || u.starts_with("LPT")) && u.ends_with(sup)) return true;
  return false;
}

}  // namespace

Status checkFileName(std::string_view name) {
  auto refuse = [&](const char* why) {
    std::string shown;
    for (unsigned char c : name.substr(0, 80)) shown += c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c);
    return Error(strfmt("不可用的文件名 \"%s\": %s", shown.c_str(), why));
  };
  if (name.empty()) return refuse("名称为空");
  if (name == "." || name == "..") return refuse("名称指向目录");
  if (name.size() > kMaxFileNameBytes) return refuse("名称过长");
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f) return refuse("含有控制字符");
    if (c == '/' || c == '\\') return refuse("含有路径分隔符");
    if (c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' || c == '*')
      return refuse("含有 Windows 不允许的字符");
  }
  if (name.back() == '.' || name.back() == ' ') return refuse("以点或空格结尾");
  if (isWindowsDeviceName(name)) return refuse("是 Windows 的设备名");
  return {};
}

}  // namespace jev
