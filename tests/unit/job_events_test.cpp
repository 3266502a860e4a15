// What a job's end and any other event tell the page stay a readable size,
// whatever a failing installer or service put in them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "base/text.h"
#include "support/test_host.h"
#include "ui/bridge.h"
#include "ui/job_events.h"
#include "ui/page_events.h"

namespace jev {
namespace {

TEST(JobEvents, AnOutcomeMessageIsCutToItsLimit) {
  JobOutcome o{"job-1", "install", "1.20.1", false, "", ""};
  o.message = "Forge 安装失败: " + std::string(64 * 1024 * 1024, 'x');
  nlohmann::json j = nlohmann::json::parse(outcomeJSON(o));
  const std::string shown = j["message"];
  EXPECT_LE(shown.size(), kMaxOutcomeMessageBytes + 64);
  EXPECT_EQ(shown.rfind("Forge 安装失败: xxx", 0), 0u);
  EXPECT_NE(shown.find("…（已截断 "), std::string::npos);

  o.message = "安装失败";
  EXPECT_EQ(nlohmann::json::parse(outcomeJSON(o))["message"], "安装失败");
}

TEST(JobEvents, CuttingNeverSplitsACharacter) {
  const std::string text = "中文中文";  // 3 bytes a character
  for (size_t limit = 0; limit <= text.size(); ++limit) {
    std::string cut = clipText(text, limit);
    std::string kept = cut.substr(0, cut.find("…"));
    EXPECT_EQ(kept.size() % 3, 0u) << limit;
    EXPECT_LE(kept.size(), limit);
  }
  EXPECT_EQ(clipText(text, text.size()), text);
}

// A list too large for the page arrives as its error, and a long error text
// is cut, so no event can stall or drop the page's event stream.
TEST(PageEvents, OversizedListsAndTextsAreBounded) {
  test::TestHost host;
  setBridgeHost(&host);
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (int i = 0; i < 5000; i++) list.push_back(std::string(1000, 'v'));
  uiResourceVersions(list);
  uiSearchError("CurseForge 503: " + std::string(64 * 1024, 'x'));
  host.drain();
  setBridgeHost(nullptr);
  std::vector<std::string> scripts = host.scripts();
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[0], R"(window.onResourceVersionsError && window.onResourceVersionsError("结果过大，无法显示"))");
  EXPECT_LT(scripts[1].size(), 5000u);
  EXPECT_NE(scripts[1].find("CurseForge 503: xxx"), std::string::npos);
  EXPECT_NE(scripts[1].find("…（已截断 "), std::string::npos);
}

}  // namespace
}  // namespace jev
