// Asset index and objects against the fake services.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "core/assets.h"
#include "fakes/fake_services.h"
#include "support/net_helpers.h"
#include "support/test_host.h"

namespace jev {
namespace {

using test::FakeServices;
using test::sha1Hex;
using test::slurp;
using test::spit;
using test::TempDir;
namespace fs = std::filesystem;

const std::string kIndexURL = "https://piston-meta.mojang.com/v1/packages/abc/5.json";
const char* kAssetHost = "resources.download.minecraft.net";

TEST(DownloadAssets, ObjectsByHashOnceEachAndPresentOnesSkipped) {
  FakeServices fakes;
  TempDir dir;
  const std::string a = "object a", b = "object b", c = "object c";
  nlohmann::json index = {{"objects",
                           {{"x/one", {{"hash", sha1Hex(a)}, {"size", 8}}},
                            {"x/alias", {{"hash", sha1Hex(a)}, {"size", 8}}},
                            {"x/two", {{"hash", sha1Hex(b)}, {"size", 8}}},
                            {"x/three", {{"hash", sha1Hex(c)}, {"size", 8}}},
                            {"x/short", {{"hash", "a"}, {"size", 1}}},
                            {"x/escape", {{"hash", "../../../../etc/x"}, {"size", 1}}}}}};
  // Served with its own spacing: the stored index keeps the bytes as fetched.
  const std::string indexText = index.dump(3) + "\n";
  fakes.serve("piston-meta.mojang.com", "/v1/packages/abc/5.json", indexText);
  for (const std::string& o : {a, b, c}) fakes.serve(kAssetHost, "/" + sha1Hex(o).substr(0, 2) + "/" + sha1Hex(o), o);

  const std::string assets = dir / "assets";
  auto objectPath = [&](const std::string& o) {
    return assets + "/objects/" + sha1Hex(o).substr(0, 2) + "/" + sha1Hex(o);
  };
  spit(objectPath(b), "object b");      // already right: not fetched
  spit(objectPath(c), "stale bytes");  // wrong: fetched and replaced

  std::atomic<int> calls = 0;
  Status s = DownloadAssets("5", kIndexURL, assets, NewDownloader(), 32,
                            [&](int, int total, const std::string&) {
                              EXPECT_EQ(total, 3);
                              ++calls;
                            });
  ASSERT_TRUE(s.ok()) << s.error().message();
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(slurp(assets + "/indexes/5.json"), indexText);
  EXPECT_EQ(slurp(objectPath(a)), a);
  EXPECT_EQ(slurp(objectPath(c)), c);
  EXPECT_EQ(fakes.count(kAssetHost, "/" + sha1Hex(a).substr(0, 2) + "/" + sha1Hex(a), "GET"), 1);
  EXPECT_EQ(fakes.count(kAssetHost, "/" + sha1Hex(b).substr(0, 2) + "/" + sha1Hex(b)), 0);
  EXPECT_FALSE(fs::exists(dir / "etc"));
}

TEST(DownloadAssets, IndexFailures) {
  FakeServices fakes;
  TempDir dir;
  Status unreachable = DownloadAssets("5", kIndexURL, dir / "assets", NewDownloader(), 32, nullptr);
  ASSERT_FALSE(unreachable.ok());
  EXPECT_EQ(unreachable.error().message(), "获取资源索引失败: HTTP 404: " + kIndexURL);
  EXPECT_FALSE(fs::exists(dir / "assets/indexes/5.json"));

  fakes.serve("piston-meta.mojang.com", "/v1/packages/abc/5.json", "not json");
  Status bad = DownloadAssets("5", kIndexURL, dir / "assets", NewDownloader(), 32, nullptr);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message().rfind("解析资源索引失败: ", 0), 0u);
  EXPECT_EQ(slurp(dir / "assets/indexes/5.json"), "not json");
}

}  // namespace
}  // namespace jev
