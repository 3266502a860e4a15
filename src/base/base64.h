// Standard Base64 with padding, as the settings file stores protected secrets.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace jev {

std::string base64Encode(std::string_view raw);

// The bytes of `text`, or nothing when it is not padded Base64.
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace jev
