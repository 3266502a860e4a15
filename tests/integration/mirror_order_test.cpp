/*
 * Checks how MirrorOrder arranges a candidate URL list for each mirror setting, and how its
 * recorded failures and measured speeds change later arrangements. A single-file list puts the
 * mirrors before the upstream, while a batch list starts with the upstream and the alternative.
 * The first three tests call arrange and record directly. The last two go end to end through
 * Downloader, httpGet and StartGame against FakeServices, using the GET log to see which hosts
 * were asked and in what order.
 */
#include "core/mirror_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/download.h"
#include "core/http.h"
#include "core/mirror.h"
#include "core/start_game.h"
#include "fakes/fake_services.h"
#include "support/net_helpers.h"
#include "support/pauses.h"
#include "support/recorded_report.h"
#include "support/test_host.h"

namespace jev {
namespace {

using test::FakeServices;
using test::Fault;
using test::mirrorHost;

// The candidates differ only in host: the mirror URLs reuse MirrorHosts[i] with the same object
// path. The vector comparisons below therefore compare full URLs, and a change in path would fail
// them.
const std::string kUp = "https://resources.download.minecraft.net/ab/abc";
const std::string kAlt = "https://repo1.maven.org/maven2/ab/abc";
std::string mirrorURL(size_t i) { return MirrorHosts[i] + "/assets/ab/abc"; }

// A single file's order (mirrors, then upstream) and a batch file's
// (upstream, alternative, then mirrors).
std::vector<std::string> singleOrder() { return {mirrorURL(0), mirrorURL(1), mirrorURL(2), kUp}; }
std::vector<std::string> batchOrder() { return {kUp, kAlt, mirrorURL(0), mirrorURL(1), mirrorURL(2)}; }

// Reading the table: "" behaves like "auto". "bmclapi" moves mirrors 0 and 1 to the front and
// leaves the rest in their relative order, for example the batch list becomes m0, m1, up, alt, m2.
// "hkmc" moves mirror 2 forward in the same way. "official" drops every mirror.
TEST(MirrorOrderTest, EachSettingOrdersTheCandidates) {
  struct Case {
    std::string setting;
    std::vector<std::string> single, batch;
  };
  const Case cases[] = {
      {"auto", singleOrder(), batchOrder()},
      {"", singleOrder(), batchOrder()},
      {"bmclapi", singleOrder(), {mirrorURL(0), mirrorURL(1), kUp, kAlt, mirrorURL(2)}},
      {"hkmc", {mirrorURL(2), mirrorURL(0), mirrorURL(1), kUp}, {mirrorURL(2), kUp, kAlt, mirrorURL(0), mirrorURL(1)}},
      {"official", {kUp}, {kUp, kAlt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    MirrorOrder order(c.setting);
    EXPECT_EQ(order.arrange(singleOrder()), c.single);
    EXPECT_EQ(order.arrange(batchOrder()), c.batch);
  }
  // Only a mirror has it: still fetched.
  EXPECT_EQ(MirrorOrder("official").arrange({mirrorURL(1)}), std::vector<std::string>{mirrorURL(1)});
}

TEST(MirrorOrderTest, AFailingHostGoesBehindTheOthersWhateverTheSetting) {
  struct Case {
    std::string setting;
    std::vector<std::string> single;
  };
  const Case cases[] = {
      {"auto", {mirrorURL(1), mirrorURL(2), kUp, mirrorURL(0)}},
      {"bmclapi", {mirrorURL(1), mirrorURL(2), kUp, mirrorURL(0)}},
      {"hkmc", {mirrorURL(2), mirrorURL(1), kUp, mirrorURL(0)}},
      {"official", {kUp}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    MirrorOrder order(c.setting);
    // The failure is recorded for a different path on mirror 0's host, yet mirror 0 still moves
    // behind all the others, so failures are tracked per host. For "official" the mirror is
    // already dropped, which leaves only kUp.
    order.record(mirrorURL(0) + "/other/file", false, 0.1, 0);
    order.record(kUp, true, 0.5, 1000);  // a success changes nothing here
    EXPECT_EQ(order.arrange(singleOrder()), c.single);
  }
}

TEST(MirrorOrderTest, AutoPutsTheFasterMeasuredHostFirst) {
  MirrorOrder order("auto");
  // Arguments three and four are seconds and bytes: 1 MiB over 1.0 s is 1 MiB/s, and 1 MiB over
  // 0.1 s is 10 MiB/s.
  order.record(mirrorURL(0), true, 1.0, 1 << 20);  // 1 MiB/s
  order.record(kUp, true, 0.1, 1 << 20);           // 10 MiB/s
  // Unmeasured hosts keep their places; the two measured ones trade theirs.
  EXPECT_EQ(order.arrange(singleOrder()), (std::vector<std::string>{kUp, mirrorURL(1), mirrorURL(2), mirrorURL(0)}));
  // The batch order is unchanged because kUp already comes before mirror 0 there.
  EXPECT_EQ(order.arrange(batchOrder()), batchOrder());
  // A named choice is not reordered by speed.
  MirrorOrder named("bmclapi");
  named.record(kUp, true, 0.1, 1 << 20);
  named.record(mirrorURL(0), true, 1.0, 1 << 20);
  EXPECT_EQ(named.arrange(singleOrder()), singleOrder());
}

// Hosts of the GET requests the fakes saw, in arrival order.
std::vector<std::string> getHosts(const FakeServices& fakes) {
  std::vector<std::string> out;
  for (const auto& r : fakes.requests()) {
    if (r.method == "GET") out.push_back(r.host);
  }
  return out;
}

// Mirror 0 serves wrong bytes. The first download tries it three times and then succeeds at mirror
// 1. The second download and a metadata fetch through httpGet go straight to mirror 1. This is the
// demotion from the first download, shared through the MirrorOrder given to `run`, which stays in
// scope for the whole test.
TEST(MirrorOrderTest, AMirrorWithWrongContentIsTriedLastForTheRestOfTheInstall) {
  FakeServices fakes;
  test::TempDir dir;
  const std::string a = test::randomBytes(5000, 1), b = test::randomBytes(6000, 2);
  for (const auto& h : {mirrorHost(0), mirrorHost(1), mirrorHost(2), std::string("piston-data.mojang.com")}) {
    fakes.serve(h, "/v1/objects/a/a.jar", a);
    fakes.serve(h, "/v1/objects/b/b.jar", b);
  }
  fakes.fault(mirrorHost(0), Fault::WrongBytes);

  MirrorRun run(std::make_shared<MirrorOrder>("auto"));
  test::Pauses pauses;
  Downloader d = NewDownloader();
  d.Pause = pauses.func();
  ASSERT_TRUE(d.Download("https://piston-data.mojang.com/v1/objects/a/a.jar", dir / "a.jar", test::sha1Hex(a)).ok());
  EXPECT_EQ(getHosts(fakes), (std::vector<std::string>{mirrorHost(0), mirrorHost(0), mirrorHost(0), mirrorHost(1)}));

  fakes.clearLog();
  ASSERT_TRUE(d.Download("https://piston-data.mojang.com/v1/objects/b/b.jar", dir / "b.jar", test::sha1Hex(b)).ok());
  EXPECT_EQ(getHosts(fakes), (std::vector<std::string>{mirrorHost(1)}));
  // The same knowledge serves the metadata fetches of this install.
  fakes.serve(mirrorHost(0), "/mc/game/version_manifest_v2.json", "{}", "application/json");
  fakes.serve(mirrorHost(1), "/mc/game/version_manifest_v2.json", "{}", "application/json");
  fakes.clearLog();
  ASSERT_TRUE(httpGet("https://piston-meta.mojang.com/mc/game/version_manifest_v2.json").ok());
  EXPECT_EQ(getHosts(fakes), (std::vector<std::string>{mirrorHost(1)}));
}

// For each setting, StartGame must log its source line as the third log entry and only once, then
// ask for the version JSON in the order that line describes.
TEST(MirrorOrderTest, AStartLogsItsOrderOnceAndFetchesThroughIt) {
  struct Case {
    std::string setting;
    std::string line;
    std::vector<std::string> hosts;  // asked for the version JSON, in order
  };
  const std::string up = "piston-meta.mojang.com";
  const Case cases[] = {
      {"official", "下载源: 官方源（只用官方地址，不用镜像）", {up}},
      {"hkmc",
       "下载源: 光速镜像 优先（" + mirrorHost(2) + "，其后为其余来源）",
       {mirrorHost(2), mirrorHost(0), mirrorHost(1), up}},
      {"auto",
       "下载源: 自动选择（起始顺序 " + mirrorHost(0) + " > " + mirrorHost(1) + " > " + mirrorHost(2) +
           "，本次按失败与实测速度调整）",
       {mirrorHost(0), mirrorHost(1), mirrorHost(2), up}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    // A new FakeServices for each case, so the GET log holds only that case's requests.
    FakeServices fakes;  // every answer 404: the start ends at the version JSON
    test::TempDir dir;
    StartRequest req;
    req.config.Version = "9.9";
    req.config.GameDir = dir / "game";
    req.config.InstallOnly = true;
    req.version = VersionEntry{"9.9", "release", "https://" + up + "/v1/packages/x/9.9.json", "", ""};
    req.mirror = c.setting;
    test::RecordedReport report;
    EXPECT_FALSE(StartGame(req, report).ok());
    const std::vector<std::string> logs = report.logs();
    ASSERT_GE(logs.size(), 3u);
    EXPECT_EQ(logs[2], c.line);
    EXPECT_EQ(std::count(logs.begin(), logs.end(), c.line), 1);
    // Three rounds over the same order (404s are final after one).
    std::vector<std::string> asked = getHosts(fakes);
    // Only the first c.hosts.size() GETs are compared. If fewer were made, the shorter slice fails
    // the comparison by length.
    EXPECT_EQ(std::vector<std::string>(asked.begin(), asked.begin() + std::min(asked.size(), c.hosts.size())), c.hosts);
  }
}

}  // namespace
}  // namespace jev
