// Offline identities and skins: the offline UUID of a player name, the
// page's skin image as bytes, and the upload to the game services.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace jev {

// The name-based (MD5, version 3) UUID of "OfflinePlayer:" + name, lower-case
// hex with hyphens, 36 characters.
std::string GenerateOfflineUUID(const std::string& playerName);

// Standard Base64 (RFC 4648 alphabet, "=" fill required); line breaks are skipped.
Result<std::string> decodeBase64(std::string_view text);

inline constexpr size_t kSkinMinBytes = 100;
inline constexpr size_t kSkinMaxBytes = 1024 * 1024;

// The image bytes of the page's data URL (everything after the first comma,
// or the whole text without one), checked against the size limits.
Result<std::string> skinBytesFromDataURL(std::string_view dataURL);

// Uploads `pngData` as the profile's skin; `variant` other than "classic" or
// "slim" is sent as "classic".
Status UploadSkin(const std::string& accessToken, const std::string& variant, const std::string& pngData);

}  // namespace jev
