/*
 * Tests three skin helpers: offline UUID generation from a player name, strict Base64 decoding,
 * and extracting skin bytes from a data URL with size limits. The UUID test pins one exact value
 * and checks the shape and distinctness of several others. The Base64 test runs a table of
 * accepted and refused inputs. The data-URL test builds its inputs with the local b64 encoder so
 * decoded sizes can sit exactly on the limits.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/skin.h"

namespace jev {
namespace {

TEST(OfflineUUID, KnownNamesAndTheVersionAndVariantDigits) {
  // The fixed expected value pins the exact output for one name, so any change in how the name is
  // hashed or formatted fails here, not only in the shape checks below.
  EXPECT_EQ(GenerateOfflineUUID("Steve"), "5627dd98-e6be-3c21-b8a8-e92344183641");
  std::set<std::string> seen;
  // The names differ only in case, a leading space, non-ASCII text or digits, and include the
  // empty name; each must still give a well-formed, lowercase, 36-character UUID.
  for (const char* name : {"Steve", "steve", "STEVE", "", " Steve", "玩家一号", "Alex_2024"}) {
    std::string u = GenerateOfflineUUID(name);
    ASSERT_EQ(u.size(), 36u) << name;
    // Index 14 is the first digit of the third group, the version digit. Index 19 is the first
    // digit of the fourth group, whose top bits are the variant, so only 8, 9, a or b can appear
    // there.
    EXPECT_EQ(u[14], '3') << name;
    EXPECT_NE(std::string("89ab").find(u[19]), std::string::npos) << name;
    for (size_t i : {8, 13, 18, 23}) EXPECT_EQ(u[i], '-') << name;
    EXPECT_EQ(u.find_first_not_of("0123456789abcdef-"), std::string::npos) << name;
    seen.insert(u);
  }
  EXPECT_EQ(seen.size(), 7u) << "names differing in case or spaces give different UUIDs";
}

TEST(Base64, StandardAlphabetWithRequiredFill) {
  struct Case {
    const char* in;
    const char* out;  // nullptr: refused
  } cases[] = {
      {"", ""},
      {"YQ==", "a"},
      {"YWI=", "ab"},
      {"YWJj", "abc"},
      {"+/8=", "\xfb\xff"},
      {"YWJj\r\nZA==", "abcd"},
      {"YQ", nullptr},
      {"YWI", nullptr},
      {"-_8=", nullptr},
      {"YQ==YQ==", nullptr},
      {"Y===", nullptr},
      {"YQ=", nullptr},
      {"YW J", nullptr},
  };
  // Accepted are padded groups of each length, '+' and '/', and a line break between groups.
  // Refused are missing padding, the URL-safe alphabet, data after padding, too much or too little
  // padding, and an inner space.
  for (const Case& c : cases) {
    auto r = decodeBase64(c.in);
    if (c.out) {
      // The decoder's own message is printed so a wrongly refused valid input shows why.
      ASSERT_TRUE(r) << c.in << ": " << r.error().message();
      EXPECT_EQ(*r, c.out) << c.in;
    } else {
      EXPECT_FALSE(r) << c.in;
    }
  }
}

// Encodes bytes in standard padded Base64 apart from the code under test, so cases of any size can
// be built. Each full 3-byte group becomes four characters. A trailing single byte gives two
// characters plus "==", two bytes give three plus "=". Example: "ab" is 0x61 0x62, so v = 0x616200
// and the six-bit indices are 24, 22, 8, giving "YWI=", the same as the table above.
std::string b64(const std::string& bytes) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // i + 2 < size stops before a partial group, so after the loop 0, 1 or 2 bytes remain for the
  // padding branches.
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
    for (int k = 18; k >= 0; k -= 6) out += a[(v >> k) & 63];
  }
  if (i + 1 == bytes.size()) {
    unsigned v = (unsigned char)bytes[i] << 16;
    out += std::string{a[v >> 18], a[(v >> 12) & 63]} + "==";
  } else if (i + 2 == bytes.size()) {
    unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
    out += std::string{a[v >> 18], a[(v >> 12) & 63], a[(v >> 6) & 63]} + "=";
  }
  return out;
}

TEST(SkinData, CutAtTheFirstCommaAndSizeLimits) {
  // 100 bytes is accepted and 99 refused, and 1024*1024 bytes accepted while one byte more is
  // refused, so the cases sit on both sides of each size limit.
  const std::string png100(100, 'p');
  struct Case {
    std::string dataURL;
    std::string want;  // bytes, or the error text
    bool ok;
  } cases[] = {
      {"data:image/png;base64," + b64(png100), png100, true},
      {b64(png100), png100, true},  // no comma: decoded whole
      {"a,b," + b64(png100), "", false},
      {"data:image/png;base64," + b64(std::string(99, 'p')), "文件过小，可能不是有效的皮肤", false},
      {"x," + b64(std::string(1024 * 1024, 'p')), std::string(1024 * 1024, 'p'), true},
      {"x," + b64(std::string(1024 * 1024 + 1, 'p')), "文件过大（Mojang 限制约 64 KB）", false},
      {"x,not base64!", "图片解码失败: illegal base64 data at input byte 3", false},
  };
  // Failure output shows only the first 40 characters, since some inputs hold over a megabyte of
  // text.
  for (const Case& c : cases) {
    auto r = skinBytesFromDataURL(c.dataURL);
    ASSERT_EQ(r.ok(), c.ok) << c.dataURL.substr(0, 40);
    if (c.ok) {
      EXPECT_EQ(*r, c.want);
    } else if (!c.want.empty()) {
      EXPECT_EQ(r.error().message(), c.want);
    }
  }
  // Several commas: cut at the first, so the rest is not Base64.
  auto several = skinBytesFromDataURL("a,b," + b64(png100));
  // rfind at position 0 tests that the message starts with the decode-failure prefix, without
  // fixing the rest of the decoder's wording.
  EXPECT_EQ(several.error().message().rfind("图片解码失败: ", 0), 0u);
}

}  // namespace
}  // namespace jev
