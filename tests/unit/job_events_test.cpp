// What a job's end tells the page stays a readable size, whatever a failing
// installer or service put in its message.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "base/text.h"
#include "ui/job_events.h"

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

}  // namespace
}  // namespace jev
