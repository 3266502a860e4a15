/*
 * Percent-encodes bytes for addresses. One escape routine serves both query values (space as "+")
 * and path segments (space as "%20"), and encodeQuery sorts parameters by key before joining the
 * escaped pairs.
 */
#include "core/url_query.h"

#include <algorithm>

namespace jev {
namespace {

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

std::string escape(std::string_view s, bool spaceAsPlus) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (unreserved(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ' && spaceAsPlus) {
      out += '+';
    } else {
      out += '%';
      // High nibble, then low nibble: byte 0x2F gives "%2F", and a space with spaceAsPlus false
      // gives "%20".
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::string queryEscape(std::string_view s) { return escape(s, true); }

std::string pathEscape(std::string_view s) { return escape(s, false); }

std::string encodeQuery(std::vector<std::pair<std::string, std::string>> params) {
  // The stable sort keeps repeated keys in their given order, so [b=1, a=2, a=3] becomes
  // "a=2&a=3&b=1".
  std::stable_sort(params.begin(), params.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out;
  for (const auto& [k, v] : params) {
    if (!out.empty()) out += '&';
    out += queryEscape(k) + "=" + queryEscape(v);
  }
  return out;
}

}  // namespace jev
