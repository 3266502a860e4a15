// Asset index and objects against the fake services.
#include "core/assets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <nlohmann/json.hpp>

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

// Mirror hosts in these tests serve the same path as this URL.
const std::string kIndexURL = "https://piston-meta.mojang.com/v1/packages/abc/5.json";
const char* kAssetHost = "resources.download.minecraft.net";

TEST(DownloadAssets, ObjectsByHashOnceEachAndPresentOnesSkipped) {
  FakeServices fakes;
  TempDir dir;
  const std::string a = "object a", b = "object b", c = "object c";
  // Six names cover three distinct objects: x/one and x/alias share a hash. x/short has a
  // one-character hash and x/escape has a path-escaping one; neither may produce a file.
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
  // Objects are served at /<first two hex digits>/<full hash>, the same layout used under
  // assets/objects.
  for (const std::string& o : {a, b, c}) fakes.serve(kAssetHost, "/" + sha1Hex(o).substr(0, 2) + "/" + sha1Hex(o), o);

  const std::string assets = dir / "assets";
  auto objectPath = [&](const std::string& o) {
    return assets + "/objects/" + sha1Hex(o).substr(0, 2) + "/" + sha1Hex(o);
  };
  spit(objectPath(b), "object b");     // already right: not fetched
  spit(objectPath(c), "stale bytes");  // wrong: fetched and replaced

  // Progress is counted once per distinct valid object with a total of 3. b is already on disk and
  // not fetched, yet it still reports progress, which gives 3 calls.
  std::atomic<int> calls = 0;
  Status s = DownloadAssets(AssetIndex{"5", kIndexURL, ""}, assets, NewDownloader(), 32,
                            [&](int, int total, const std::string&) {
                              EXPECT_EQ(total, 3);
                              ++calls;
                            });
  ASSERT_TRUE(s.ok()) << s.error().message();
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(slurp(assets + "/indexes/5.json"), indexText);
  EXPECT_EQ(slurp(objectPath(a)), a);
  EXPECT_EQ(slurp(objectPath(c)), c);
  // a is fetched once, although two names point to its hash.
  EXPECT_EQ(fakes.count(kAssetHost, "/" + sha1Hex(a).substr(0, 2) + "/" + sha1Hex(a), "GET"), 1);
  EXPECT_EQ(fakes.count(kAssetHost, "/" + sha1Hex(b).substr(0, 2) + "/" + sha1Hex(b)), 0);
  // The path-escaping hash wrote nothing outside the assets folder.
  EXPECT_FALSE(fs::exists(dir / "etc"));
}

TEST(DownloadAssets, IndexFailures) {
  FakeServices fakes;
  TempDir dir;
  // Nothing is served at the index URL, so the fake answers 404 and no index file is written.
  Status unreachable = DownloadAssets(AssetIndex{"5", kIndexURL, ""}, dir / "assets", NewDownloader(), 32, nullptr);
  ASSERT_FALSE(unreachable.ok());
  EXPECT_EQ(unreachable.error().message(), "获取资源索引失败: HTTP 404: " + kIndexURL);
  EXPECT_FALSE(fs::exists(dir / "assets/indexes/5.json"));

  fakes.serve("piston-meta.mojang.com", "/v1/packages/abc/5.json", "not json");
  Status bad = DownloadAssets(AssetIndex{"5", kIndexURL, ""}, dir / "assets", NewDownloader(), 32, nullptr);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message().rfind("解析资源索引失败: ", 0), 0u);
  // Without a known SHA1, bytes that fail to parse are still stored exactly as fetched.
  EXPECT_EQ(slurp(dir / "assets/indexes/5.json"), "not json");
}

// A mirror answering with another index is passed over; a stored index that
// matches is used without a fetch and never replaced by unverified bytes.
TEST(DownloadAssets, KnownSHA1SkipsWrongMirrorsAndKeepsAGoodFile) {
  FakeServices fakes;
  TempDir dir;
  const std::string good = R"({"objects":{}})", wrong = R"({"objects":{"evil":{"hash":"00"}}})";
  fakes.serve("piston-meta.mojang.com", "/v1/packages/abc/5.json", good);
  fakes.serve(test::mirrorHost(0), "/v1/packages/abc/5.json", wrong);
  // The index carries the good text's SHA1, so the mirror's different reply fails the check and is
  // passed over; the failure is logged on stdout.
  const AssetIndex index{"5", kIndexURL, sha1Hex(good)};
  testing::internal::CaptureStdout();
  Status s = DownloadAssets(index, dir / "assets", NewDownloader(), 32, nullptr);
  std::string log = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(s.ok()) << s.error().message();
  EXPECT_EQ(slurp(dir / "assets/indexes/5.json"), good);
  EXPECT_NE(log.find("校验失败"), std::string::npos) << log;

  // Every candidate wrong: an error, and the good file stays as it was.
  fakes.serve("piston-meta.mojang.com", "/v1/packages/abc/5.json", wrong);
  fakes.clearLog();
  // The stored index matches its SHA1, so no fetch is made even though the server now serves the
  // wrong text.
  EXPECT_TRUE(DownloadAssets(index, dir / "assets", NewDownloader(), 32, nullptr).ok());
  EXPECT_EQ(fakes.count("piston-meta.mojang.com", "/v1/packages/abc/5.json"), 0);
  spit(dir / "assets/indexes/5.json", "damaged");
  // The stored file no longer matches and every candidate fails the check. The result is an error,
  // and the damaged file is not overwritten with unverified bytes.
  Status bad = DownloadAssets(index, dir / "assets", NewDownloader(), 32, nullptr);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "获取资源索引失败: SHA1 校验失败: " + kIndexURL);
  EXPECT_EQ(slurp(dir / "assets/indexes/5.json"), "damaged");
}

TEST(DownloadAssets, IndexIDsThatLeaveTheFolderWriteNothing) {
  FakeServices fakes;
  TempDir dir;
  fakes.serve("piston-meta.mojang.com", "/v1/packages/abc/5.json", R"({"objects":{}})");
  // A traversal, a bare "..", a slash and an empty id are each refused before any request is made
  // or any file written, by both calls.
  for (const char* id : {"../../escaped", "..", "a/b", ""}) {
    Status s = DownloadAssets(AssetIndex{id, kIndexURL, ""}, dir / "game/assets", NewDownloader(), 32, nullptr);
    ASSERT_FALSE(s.ok()) << id;
    EXPECT_EQ(s.error().message().rfind("资源索引 id 不可用: ", 0), 0u) << s.error().message();
    EXPECT_FALSE(PlaceAssetsByName(id, dir / "game/assets", dir / "game").ok()) << id;
  }
  EXPECT_FALSE(fs::exists(dir / "game"));
  EXPECT_FALSE(fs::exists(dir / "escaped.json"));
  EXPECT_EQ(fakes.requests().size(), 0u);
}

// Old indexes ask for their objects by name: before 1.6 under the game's
// resources folder, in 1.6 under assets/virtual/<id>.
TEST(PlaceAssetsByName, LegacyLayoutsCopyOnceAndModernOnesNothing) {
  // flag names the index key set to true; an empty flag makes a modern index with no legacy key.
  struct Case {
    const char* flag;
    const char* id;
    std::string folder;  // relative to the temporary directory
  };
  const Case cases[] = {{"map_to_resources", "pre-1.6", "game/resources"},
                        {"virtual", "legacy", "game/assets/virtual/legacy"},
                        {"", "1.16", "game/assets"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    TempDir dir;
    const std::string assets = dir / "game/assets", a = "sound a", b = "music b";
    nlohmann::json index = {{"objects",
                             {{"sound/a.ogg", {{"hash", sha1Hex(a)}, {"size", a.size()}}},
                              {"music/deep/b.ogg", {{"hash", sha1Hex(b)}, {"size", b.size()}}},
                              {"../../outside", {{"hash", sha1Hex(a)}, {"size", a.size()}}}}}};
    if (*c.flag) index[c.flag] = true;
    spit(assets + "/indexes/" + c.id + ".json", index.dump());
    for (const std::string& o : {a, b}) spit(assets + "/objects/" + sha1Hex(o).substr(0, 2) + "/" + sha1Hex(o), o);

    Result<std::string> placed = PlaceAssetsByName(c.id, assets, dir / "game");
    ASSERT_TRUE(placed.ok()) << placed.error().message();
    // The returned path is where objects were placed; for a modern index it is the assets folder
    // itself.
    EXPECT_EQ(*placed, dir / c.folder);
    EXPECT_FALSE(fs::exists(dir / "outside"));
    if (!*c.flag) {
      EXPECT_FALSE(fs::exists(assets + "/sound"));
      continue;
    }
    EXPECT_EQ(slurp(*placed + "/sound/a.ogg"), a);
    EXPECT_EQ(slurp(*placed + "/music/deep/b.ogg"), b);

    // A copy of the right size stays; one of another size is replaced.
    spit(*placed + "/sound/a.ogg", "SOUND A");
    spit(*placed + "/music/deep/b.ogg", "short");
    ASSERT_TRUE(PlaceAssetsByName(c.id, assets, dir / "game").ok());
    EXPECT_EQ(slurp(*placed + "/sound/a.ogg"), "SOUND A");
    EXPECT_EQ(slurp(*placed + "/music/deep/b.ogg"), b);
  }
}

}  // namespace
}  // namespace jev
