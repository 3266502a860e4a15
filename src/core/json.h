// JSON text as the launcher writes it: for the page and for its own files.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace jev {

// The JSON string literal of `s`. Besides the escapes JSON requires, "<", ">",
// "&", U+2028 and U+2029 are written as \u escapes and every invalid UTF-8 byte
// becomes \ufffd, so the result can be embedded in a script as it is.
std::string jsonString(std::string_view s);

// `s` with every byte that does not belong to a valid UTF-8 sequence replaced
// by U+FFFD, so that a reader of JSON text keeps the rest of a damaged file.
std::string validUTF8(std::string_view s);

// Writes a JSON value with every string encoded by jsonString, object keys in
// the value's own order, numbers in shortest form (integers as integers).
// indent 0 gives the compact form; otherwise each level is indented by
// `indent` spaces, empty arrays and objects stay "[]" and "{}", and there is no
// trailing newline.
std::string jsonWrite(const nlohmann::ordered_json& value, int indent);

}  // namespace jev
