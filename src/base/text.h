// Small text helpers shared by every module.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jev {

// printf-style formatting into a std::string.
std::string strfmt(const char* format, ...) __attribute__((format(printf, 1, 2)));

bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);
bool contains(std::string_view s, std::string_view part);

// ASCII letters lowered; every other byte (UTF-8 included) kept.
std::string lowerASCII(std::string_view s);

// Every occurrence of `from` replaced by `to`, left to right.
std::string replaceAll(std::string s, std::string_view from, std::string_view to);

// `text` with every key of `table` replaced by its value, in one pass from
// left to right: a value put in is never scanned again. The first key that
// matches at a position wins. Every key begins with "$".
std::string substituteOnce(std::string_view text, const std::vector<std::pair<std::string_view, std::string>>& table);

// The pieces between the separators, empty ones included ("" gives one piece).
std::vector<std::string> split(std::string_view s, char sep);

// `s` without leading and trailing white space (space, tab, CR, LF, VT, FF).
std::string trimSpace(std::string_view s);

// The non-empty trimmed lines of `text`.
std::vector<std::string> nonEmptyLines(std::string_view text);

// `s` cut to at most `maxBytes` bytes at a UTF-8 character boundary, with
// "…（已截断 N 字节）" added when anything was cut; shorter text is kept whole.
std::string clipText(std::string_view s, size_t maxBytes);

// `parts` joined with `sep` between them.
std::string join(const std::vector<std::string>& parts, std::string_view sep);

// Lower-case hexadecimal of `n` bytes.
std::string hexLower(const unsigned char* data, size_t n);

// "%XX" sequences decoded (a malformed one stays as it is); with
// `plusAsSpace`, as in a query, "+" is a space.
std::string percentDecode(std::string_view s, bool plusAsSpace);

}  // namespace jev
