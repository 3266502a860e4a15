// The theme the window draws its first frame in, as the page last chose it.
#include <gtest/gtest.h>

#include "core/window_theme.h"
#include "platform/paths.h"
#include "support/test_host.h"

namespace jev {
namespace {

class WindowTheme : public ::testing::Test {
 protected:
  void SetUp() override { platform::overrideExecutablePathForTests(dir / "jev-launcher"); }
  test::TempDir dir;
};

TEST_F(WindowTheme, WhatThePageChoseComesBackAndEverythingElseIsDark) {
  EXPECT_FALSE(LoadLightTheme()) << "no file yet";
  ASSERT_TRUE(SaveLightTheme(true));
  EXPECT_EQ(test::slurp(windowThemePath()), "light\n");
  EXPECT_TRUE(LoadLightTheme());
  ASSERT_TRUE(SaveLightTheme(false));
  EXPECT_FALSE(LoadLightTheme());

  for (const char* text : {"light", " light\r\n", "LIGHT", "sepia", ""}) {
    test::spit(windowThemePath(), text);
    EXPECT_EQ(LoadLightTheme(), std::string(text).find("light") != std::string::npos) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace jev
