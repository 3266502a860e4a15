/*
 * Tests the JSON text sent to the page. jsonString quotes a string, escaping HTML-significant
 * characters and line separators and replacing bad UTF-8. jsonWrite prints ordered JSON compact or
 * indented with the same escaping. A uiLog script is run in node to check that the page receives
 * the logged text code point for code point.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "core/json.h"
#include "support/test_host.h"
#include "ui/bridge.h"

namespace jev {
namespace {

TEST(JsonString, EscapesForScriptsAndRepairsUtf8) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", R"("")"},
      {"plain 文本", R"("plain 文本")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"line\nnext\r\ttab", R"("line\nnext\r\ttab")"},
      {"</script><b>&amp;", R"("\u003c/script\u003e\u003cb\u003e\u0026amp;")"},
      {"\x01\x1f", R"("\u0001\u001f")"},
      {"sep\xe2\x80\xa8par\xe2\x80\xa9", R"("sep\u2028par\u2029")"},
      {"bad\xff", R"("bad\ufffd")"},
      {"cut\xe4\xb8", R"("cut\ufffd\ufffd")"},
      {"overlong\xc0\xaf", R"("overlong\ufffd\ufffd")"},
      {"surrogate\xed\xa0\x80", R"("surrogate\ufffd\ufffd\ufffd")"},
      {"emoji \xf0\x9f\x98\x80", "\"emoji \xf0\x9f\x98\x80\""},
  };
  // Every bad byte becomes its own U+FFFD: a cut two-byte start gives two, an overlong pair two, a
  // surrogate three. A valid four-byte character passes through unescaped.
  for (const auto& c : cases) EXPECT_EQ(jsonString(c.in), c.out) << c.in;
}

TEST(JsonWrite, IndentedAndCompactForms) {
  // Keys keep their written order, empty containers stay [] and {} even when indented, and string
  // escaping matches jsonString.
  auto v = nlohmann::ordered_json::parse(R"({"b":1,"a":[],"c":{},"d":[1.5,true,null,"x<"],"e":{"k":1e-7}})");
  EXPECT_EQ(jsonWrite(v, 0), R"({"b":1,"a":[],"c":{},"d":[1.5,true,null,"x\u003c"],"e":{"k":1e-7}})");
  EXPECT_EQ(jsonWrite(v, 2),
            "{\n  \"b\": 1,\n  \"a\": [],\n  \"c\": {},\n  \"d\": [\n    1.5,\n    true,\n    null,\n"
            "    \"x\\u003c\"\n  ],\n  \"e\": {\n    \"k\": 1e-7\n  }\n}");
  // An integer too large for 64 bits is held as a double and printed as 1e+23; 2.0 prints as 2.
  EXPECT_EQ(jsonWrite(nlohmann::ordered_json::parse("[100000000000000000000000, 2.0, 0.000001]"), 0),
            "[1e+23,2,0.000001]");
}

// The script uiLog would have the page evaluate, run in a real JavaScript
// engine: the page's onLog must receive exactly the logged text.
TEST(JsonString, LogScriptsDeliverTheExactTextToTheEngine) {
  const std::string message =
      "say \"hi\" \\ back\nslash</script><script>alert(1)</script> & \xe2\x80\xa8 sep \xe2\x80\xa9 bad\xff end";
  test::TestHost host;
  setBridgeHost(&host);
  uiLog(message);
  host.drain();
  setBridgeHost(nullptr);
  auto scripts = host.scripts();
  ASSERT_EQ(scripts.size(), 1u);

  test::TempDir dir;
  // The page's window object is stubbed so onLog captures its argument. Array.from walks the
  // string by code point, so the output is a list of code points.
  std::string js = "let got = null; const window = { onLog: (s) => { got = s; } };\n" + scripts[0] +
                   ";\nprocess.stdout.write(JSON.stringify(Array.from(got, (c) => c.codePointAt(0))));\n";
  test::spit(dir / "run.js", js);
  // Needs node on PATH; stderr is merged so a script error shows in the failure message.
  FILE* p = popen(("node " + (dir / "run.js") + " 2>&1").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ASSERT_EQ(pclose(p), 0) << out;

  // Expected code points: the message with the invalid byte as U+FFFD.
  std::u32string expected;
  // Decodes the message by hand: ASCII as is, 0xff as U+FFFD, and each separator from the lead
  // byte's low four bits and six bits of each continuation byte.
  for (size_t i = 0; i < message.size();) {
    unsigned char b = message[i];
    if (b < 0x80) {
      expected.push_back(b);
      i += 1;
    } else if (b == 0xff) {
      expected.push_back(0xFFFD);
      i += 1;
    } else {  // the three-byte separators
      expected.push_back(((b & 0x0F) << 12) | ((message[i + 1] & 0x3F) << 6) | (message[i + 2] & 0x3F));
      i += 3;
    }
  }
  nlohmann::json want = nlohmann::json::array();
  for (char32_t c : expected) want.push_back(static_cast<uint32_t>(c));
  EXPECT_EQ(nlohmann::json::parse(out), want);
}

}  // namespace
}  // namespace jev
