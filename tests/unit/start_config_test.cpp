/*
 * Tests decodeStartConfig, which reads a JSON start request into a startConfig. Each field is read
 * under its camelCase key, absent keys, null values and a null document leave the zero value, and
 * wrong types or a document that is not an object fail.
 */
#include <gtest/gtest.h>

#include "ui/start_calls.h"

namespace jev {
namespace {

TEST(DecodeStartConfig, FieldsAndEmptyValues) {
  // The text has an unknown key with an array value, which must be ignored, and a negative minMem,
  // which is decoded unchanged with no range check here.
  Result<startConfig> c = decodeStartConfig(
      R"({"version":"1.20.1","loader":"Fabric","player":"Steve","isolate":true,"maxMem":4096,"minMem":-5,)"
      R"("javaPath":"/j/bin/java","gameDir":"/mc","jvmArgs":"-Da=1\n","uuid":"u","accessToken":"t",)"
      R"("accountType":"MSA","installOnly":true,"installerTimeout":600,"unknown":[1,2]})");
  ASSERT_TRUE(c.ok()) << c.error().message();
  EXPECT_EQ(c->Version, "1.20.1");
  EXPECT_EQ(c->Loader, "Fabric");
  EXPECT_EQ(c->Player, "Steve");
  EXPECT_TRUE(c->Isolate);
  EXPECT_EQ(c->MaxMem, 4096);
  EXPECT_EQ(c->MinMem, -5);
  EXPECT_EQ(c->JavaPath, "/j/bin/java");
  EXPECT_EQ(c->GameDir, "/mc");
  EXPECT_EQ(c->JvmArgs, "-Da=1\n");
  EXPECT_EQ(c->UUID, "u");
  EXPECT_EQ(c->AccessToken, "t");
  EXPECT_EQ(c->AccountType, "MSA");
  EXPECT_TRUE(c->InstallOnly);
  EXPECT_EQ(c->InstallerTimeout, 600);

  // Absent keys, null values and a null document all leave the zero value.
  for (const char* text : {"{}", R"({"version":null,"maxMem":null,"isolate":null})", "null"}) {
    Result<startConfig> z = decodeStartConfig(text);
    ASSERT_TRUE(z.ok()) << text;
    EXPECT_EQ(z->Version, "") << text;
    EXPECT_EQ(z->MaxMem, 0) << text;
    EXPECT_FALSE(z->Isolate) << text;
  }
}

TEST(DecodeStartConfig, MalformedTextsAndWrongTypesFail) {
  // Each text fails for a different reason: broken syntax, a top-level array or string, a number
  // where a string belongs, a string or a fraction where an integer belongs, a string for a bool,
  // and an array for a string.
  for (const char* text : {"{not json", "[]", "\"x\"", R"({"version":1})", R"({"maxMem":"2048"})",
                           R"({"maxMem":2048.5})", R"({"isolate":"true"})", R"({"player":["a"]})"}) {
    EXPECT_FALSE(decodeStartConfig(text).ok()) << text;
  }
}

}  // namespace
}  // namespace jev
