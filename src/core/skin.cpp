/*
 * Derives an offline player's UUID from an MD5 digest of the name, decodes Base64 skin images with
 * strict padding and size checks, and posts a skin to the Minecraft services profile as a
 * multipart form.
 */
#include "core/skin.h"

#include <openssl/evp.h>

#include "core/auth.h"
#include "core/http.h"
#include "base/text.h"

namespace jev {

std::string GenerateOfflineUUID(const std::string& playerName) {
  std::string text = "OfflinePlayer:" + playerName;
  unsigned char b[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(text.data(), text.size(), b, &n, EVP_md5(), nullptr);
  // Sets the version nibble to 3 and the variant bits to 10xx in the MD5 digest, as name-based
  // UUIDs require.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x30);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  std::string hex;
  for (int i = 0; i < 16; i++) {
    if (i == 4 || i == 6 || i == 8 || i == 10) hex += '-';
    hex += strfmt("%02x", b[i]);
  }
  return hex;
}

Result<std::string> decodeBase64(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  int quad[4];
  size_t filled = 0, quadStart = 0;
  bool ended = false;
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (c == '\r' || c == '\n') continue;
    auto bad = [&](size_t at) { return Error(strfmt("illegal base64 data at input byte %zu", at)); };
    // Once a fill has closed the text, any later character other than a line break is an error.
    if (ended) return bad(i);
    if (filled == 0) quadStart = i;
    if (c == '=') {
      // "xx==" or "xxx=": the fill closes the text.
      if (filled < 2) return bad(i);
      if (filled == 2) {
        size_t j = i + 1;
        while (j < text.size() && (text[j] == '\r' || text[j] == '\n')) j++;
        if (j >= text.size() || text[j] != '=') return bad(i);
        // Jumps to the second '=', past any line breaks between the two.
        i = j;
      }
      // For example, in "TWE=" the values T=19, W=22, E=4 give (19<<2)|(22>>4)=77 and
      // ((22&15)<<4)|(4>>2)=97, the bytes "Ma".
      out += static_cast<char>((quad[0] << 2) | (quad[1] >> 4));
      if (filled == 3) out += static_cast<char>(((quad[1] & 15) << 4) | (quad[2] >> 2));
      filled = 0;
      ended = true;
      continue;
    }
    int v = value(c);
    if (v < 0) return bad(i);
    quad[filled++] = v;
    if (filled == 4) {
      out += static_cast<char>((quad[0] << 2) | (quad[1] >> 4));
      out += static_cast<char>(((quad[1] & 15) << 4) | (quad[2] >> 2));
      out += static_cast<char>(((quad[2] & 3) << 6) | quad[3]);
      filled = 0;
    }
  }
  // Leftover symbols without a fill are an unfinished group, and the error points at where that
  // group began.
  if (filled != 0) return Error(strfmt("illegal base64 data at input byte %zu", quadStart));
  return out;
}

Result<std::string> skinBytesFromDataURL(std::string_view dataURL) {
  size_t comma = dataURL.find(',');
  if (comma != std::string_view::npos) dataURL.remove_prefix(comma + 1);
  auto png = decodeBase64(dataURL);
  if (!png) return Error::wrap("图片解码失败", png.error());
  if (png->size() < kSkinMinBytes) return Error("文件过小，可能不是有效的皮肤");
  if (png->size() > kSkinMaxBytes) return Error("文件过大（Mojang 限制约 64 KB）");
  return png;
}

Status UploadSkin(const std::string& accessToken, const std::string& variant, const std::string& pngData) {
  if (accessToken.empty()) return Error("未登录正版账号");
  HttpRequest req;
  req.method = "POST";
  req.url = std::string(kMinecraftServicesBase) + "/minecraft/profile/skins";
  req.headers = {{"Authorization", "Bearer " + accessToken}};
  req.form = {{"variant", variant == "classic" || variant == "slim" ? variant : "classic", "", ""},
              {"file", pngData, "skin.png", "application/octet-stream"}};
  req.maxBody = 1024 * 1024;
  auto r = httpDo(req);
  if (!r) return Error::wrap("上传请求失败", r.error());
  // Both 200 and 204 count as success; any other status fails with at most 300 characters of the
  // body.
  if (r->status == 200 || r->status == 204) return {};
  return Error(strfmt("上传失败 (%ld): %s", r->status, clipText(r->body, 300).c_str()));
}

}  // namespace jev
