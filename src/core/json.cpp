/*
 * Writes JSON text by walking the value itself. jsonWrite starts writeValue at depth 0, and
 * writeValue recurses into arrays and objects, sending every string and key through jsonString and
 * every number through writeNumber. jsonString and validUTF8 both check multibyte text with
 * utf8SequenceLength. When a byte is bad, they replace only that byte and go on from the next one.
 * Indentation comes from a level counter passed down the recursion.
 */
#include "core/json.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

namespace jev {
namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when the byte there does
// not start one (overlong forms, surrogates and values past U+10FFFF count as
// invalid, byte by byte).
size_t utf8SequenceLength(std::string_view s, size_t i, char32_t* rune) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  size_t n;
  char32_t r;
  // An ASCII byte is its own rune.
  if (b0 < 0x80) {
    *rune = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    // A lead byte 110xxxxx starts a two-byte sequence, and its low five bits become the rune's top
    // bits.
    n = 2;
    r = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3;
    r = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4;
    r = b0 & 0x07;
  } else {
    // Continuation bytes (10xxxxxx) and 0xF8 to 0xFF cannot lead a sequence.
    return 0;
  }
  // A sequence cut off by the end of the input is invalid, so a truncated character at the end
  // gives 0.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    // Each following byte must be 10xxxxxx and adds six bits: E2 80 A8 builds 0x2, then 0x80, then
    // 0x2028.
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    r = (r << 6) | (byte(i + k) & 0x3F);
  }
  // Indexed by sequence length, this is the smallest rune that needs that many bytes. C0 80
  // encodes 0 in two bytes, so it is rejected as overlong.
  static const char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (r < minimum[n] || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) return 0;
  *rune = r;
  return n;
}

void writeNumber(std::string& out, const nlohmann::ordered_json& v) {
  if (v.is_number_integer()) {
    out += v.dump();
    return;
  }
  // is_number_integer also covers unsigned values, so only floating values reach here.
  double f = v.get<double>();
  if (!std::isfinite(f)) {  // JSON has no form for these
    out += "null";
    return;
  }
  char buf[64];
  double a = std::fabs(f);
  // Zero and magnitudes from 1e-6 up to 1e21 use fixed notation, and the rest use scientific. With
  // no precision given, to_chars writes the shortest text that reads back as the same double, so
  // 0.5 gives "0.5", 2.0 gives "2" and 1e21 gives "1e+21".
  auto fmt = (a != 0 && (a < 1e-6 || a >= 1e21)) ? std::chars_format::scientific : std::chars_format::fixed;
  auto res = std::to_chars(buf, buf + sizeof buf, f, fmt);
  std::string text(buf, res.ptr);
  // "1e-07" -> "1e-7", as the shortest exponent form reads.
  size_t n = text.size();
  if (n >= 4 && text[n - 4] == 'e' && text[n - 3] == '-' && text[n - 2] == '0') text.erase(n - 2, 1);
  out += text;
}

void writeValue(std::string& out, const nlohmann::ordered_json& v, int indent, int depth) {
  // With indent 0 this writes nothing, which gives the compact form.
  auto newline = [&](int level) {
    if (indent == 0) return;
    out.push_back('\n');
    out.append(static_cast<size_t>(indent * level), ' ');
  };
  switch (v.type()) {
    case nlohmann::json::value_t::null:
    // Discarded values, like binary ones below, have no JSON text and are written as null.
    case nlohmann::json::value_t::discarded:
      out += "null";
      break;
    case nlohmann::json::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      break;
    case nlohmann::json::value_t::string:
      out += jsonString(v.get_ref<const std::string&>());
      break;
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      writeNumber(out, v);
      break;
    case nlohmann::json::value_t::array: {
      if (v.empty()) {
        out += "[]";
        break;
      }
      out.push_back('[');
      bool first = true;
      for (const auto& item : v) {
        if (!first) out.push_back(',');
        first = false;
        // Each element goes on its own line one level deeper, and the closing bracket comes back
        // to this level. With indent 2 at depth 0, [1,2] becomes "[\n  1,\n  2\n]".
        newline(depth + 1);
        writeValue(out, item, indent, depth + 1);
      }
      newline(depth);
      out.push_back(']');
      break;
    }
    case nlohmann::json::value_t::object: {
      if (v.empty()) {
        out += "{}";
        break;
      }
      out.push_back('{');
      bool first = true;
      // items() of ordered_json yields members in insertion order.
      for (const auto& [key, item] : v.items()) {
        if (!first) out.push_back(',');
        first = false;
        newline(depth + 1);
        out += jsonString(key);
        out += indent ? ": " : ":";
        writeValue(out, item, indent, depth + 1);
      }
      newline(depth);
      out.push_back('}');
      break;
    }
    case nlohmann::json::value_t::binary:
      out += "null";
      break;
  }
}

}  // namespace

std::string jsonString(std::string_view s) {
  // ASCII bytes are copied or escaped one at a time, while bytes from 0x80 up are checked as whole
  // UTF-8 sequences.
  static const char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('"');
  size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      switch (b) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        default:
          if (b < 0x20 || b == '<' || b == '>' || b == '&') {
            out += "\\u00";
            out.push_back(hex[b >> 4]);
            out.push_back(hex[b & 0xF]);
          } else {
            out.push_back(static_cast<char>(b));
          }
      }
      ++i;
      continue;
    }
    char32_t rune = 0;
    size_t n = utf8SequenceLength(s, i, &rune);
    // An invalid byte skips only itself, so each byte after it gets its own chance to start a
    // sequence.
    if (n == 0) {
      out += "\\ufffd";
      ++i;
    } else if (rune == 0x2028 || rune == 0x2029) {
      out += rune == 0x2028 ? "\\u2028" : "\\u2029";
      i += n;
    } else {
      // Valid multibyte characters are copied as raw UTF-8, not escaped.
      out.append(s.substr(i, n));
      i += n;
    }
  }
  out.push_back('"');
  return out;
}

std::string jsonWrite(const nlohmann::ordered_json& value, int indent) {
  std::string out;
  writeValue(out, value, indent, 0);
  return out;
}

std::string validUTF8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // This follows the same walk as jsonString without any escaping.
  for (size_t i = 0; i < s.size();) {
    char32_t rune;
    size_t n = utf8SequenceLength(s, i, &rune);
    if (n == 0) {
      // A bad byte becomes the three-byte UTF-8 form of U+FFFD, so the output can outgrow the
      // reserve. A cut-off E2 80 at the end gives two replacements.
      out += "\xEF\xBF\xBD";
      i++;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace jev
