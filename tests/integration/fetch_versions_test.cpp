/*
 * Tests the bound goFetchVersions call end to end: a TestHost plays the page, FakeServices answer
 * the manifest from the mirror hosts or the upstream host, and each test checks both the script
 * event pushed back and the list kept in appState. SetUp registers the bindings, points the bridge
 * at this fixture's host and empties the stored list. TearDown detaches the bridge from a host
 * about to be destroyed. fetch() counts the version events already seen, so each call returns only
 * the event its own request caused, even after several fetches in one test.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fakes/fake_services.h"
#include "support/test_host.h"
#include "ui/app_state.h"
#include "ui/bindings.h"
#include "ui/bridge.h"

namespace jev {
namespace {

using test::FakeServices;
using test::Fault;
using test::mirrorHost;

const std::string kManifestHost = "piston-meta.mojang.com";
// Mirrors are asked for the same path as the upstream, which is why one constant serves both kinds
// of host.
const std::string kManifestPath = "/mc/game/version_manifest_v2.json";

class FetchVersionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerBindings(host);
    setBridgeHost(&host);
    // Starting from an empty list means any entries a test finds were stored by its own fetches.
    setStoredVersions({});
  }
  void TearDown() override {
    setBridgeHost(nullptr);
    setStoredVersions({});
  }

  static void setStoredVersions(std::vector<VersionEntry> list) {
    std::lock_guard lock(appState().mu);
    // The list is swapped whole under the mutex as a pointer to a const vector, so a reader
    // holding the old pointer keeps a list that never changes under it.
    appState().versions = std::make_shared<const std::vector<VersionEntry>>(std::move(list));
  }
  static std::vector<VersionEntry> storedVersions() {
    std::lock_guard lock(appState().mu);
    // Copies the list while the lock is held.
    return *appState().versions;
  }

  // Calls goFetchVersions as the page does and returns the version event it
  // leads to (onVersions or onVersionsError).
  std::string fetch() {
    // Scripts pile up across calls, so the first event after this count is the one this call
    // caused.
    size_t before = versionEvents(host.scripts()).size();
    EXPECT_EQ(host.call("goFetchVersions", "[]"), "\"ok\"");
    EXPECT_TRUE(host.waitFor([&](const std::vector<std::string>& s) { return versionEvents(s).size() > before; }, 90));
    std::vector<std::string> events = versionEvents(host.scripts());
    // Gives an empty string when no event came, so the caller's comparison fails instead of
    // indexing past the end.
    return events.size() > before ? events[before] : "";
  }
  static std::vector<std::string> versionEvents(const std::vector<std::string>& scripts) {
    std::vector<std::string> out;
    for (const std::string& s : scripts)
      if (s.rfind("window.onVersions", 0) == 0) out.push_back(s);
    return out;
  }

  test::TestHost host;
  FakeServices fakes;
};

// The page gets a guarded call that does nothing when the handler is not defined.
const std::string kOnVersions = "window.onVersions && window.onVersions(";
const std::string kOnVersionsError = "window.onVersionsError && window.onVersionsError(";
std::string onVersions(const std::string& array) { return kOnVersions + array + ")"; }
std::string onVersionsError(const std::string& text) { return kOnVersionsError + text + ")"; }

TEST_F(FetchVersionsTest, RealManifestFromTheFirstMirror) {
  std::string manifest = test::slurp(test::testData("mojang/version_manifest_v2.json"));
  fakes.serve(mirrorHost(0), kManifestPath, manifest, "application/json");
  // Upstream serves an empty list, so falling through to it would show up in both the item count
  // and the request counts.
  fakes.serve(kManifestHost, kManifestPath, R"({"versions":[]})", "application/json");

  std::string event = fetch();
  ASSERT_EQ(event.rfind(kOnVersions, 0), 0u) << event.substr(0, 200);
  // Strips the call prefix and the closing parenthesis, leaving only the JSON array.
  std::string array = event.substr(kOnVersions.size(), event.size() - kOnVersions.size() - 1);
  // ordered_json keeps the keys in the order they were written, which the dump comparison relies
  // on.
  nlohmann::ordered_json items = nlohmann::ordered_json::parse(array);
  nlohmann::json src = nlohmann::json::parse(manifest)["versions"];
  ASSERT_EQ(items.size(), src.size());
  std::vector<VersionEntry> stored = storedVersions();
  ASSERT_EQ(stored.size(), src.size());
  for (size_t i = 0; i < src.size(); ++i) {
    nlohmann::ordered_json want = {
        {"id", src[i]["id"]}, {"type", src[i]["type"]}, {"releaseTime", src[i]["releaseTime"]}, {"url", src[i]["url"]}};
    ASSERT_EQ(items[i].dump(), want.dump()) << i;  // key order included
    EXPECT_EQ(stored[i].ID, src[i]["id"]) << i;
    EXPECT_EQ(stored[i].URL, src[i]["url"]) << i;
  }
  EXPECT_EQ(fakes.count(mirrorHost(0), kManifestPath), 1);
  EXPECT_EQ(fakes.count(kManifestHost, kManifestPath), 0);
}

TEST_F(FetchVersionsTest, UpstreamAfterTheThreeMirrorsFail) {
  // Three different failures, one per mirror, all lead on to the upstream.
  fakes.fault(mirrorHost(0), Fault::NotFound);
  fakes.fault(mirrorHost(1), Fault::ServerError);
  fakes.fault(mirrorHost(2), Fault::Refuse);
  fakes.serve(kManifestHost, kManifestPath,
              R"({"latest":{},"versions":[{"id":"1.20.1","type":"release","url":"https://x/a<b>.json",)"
              R"("time":"t","releaseTime":"2023-06-12T13:25:51+00:00","sha1":"abc","complianceLevel":1}]})",
              "application/json");

  EXPECT_EQ(fetch(), onVersions(R"([{"id":"1.20.1","type":"release","releaseTime":"2023-06-12T13:25:51+00:00",)"
                                R"("url":"https://x/a\u003cb\u003e.json"}])"));
  // The stored entry keeps the raw URL and also the sha1, in the order id, type, url, releaseTime,
  // sha1.
  EXPECT_EQ(
      storedVersions(),
      (std::vector<VersionEntry>{{"1.20.1", "release", "https://x/a<b>.json", "2023-06-12T13:25:51+00:00", "abc"}}));
  EXPECT_EQ(fakes.count(kManifestHost, kManifestPath), 1);
}

TEST_F(FetchVersionsTest, ManifestWithoutVersionsGivesAnEmptyList) {
  // A missing versions key, a null one and an empty array all give an empty list.
  for (const char* body : {"{}", R"({"versions":null})", R"({"versions":[]})"}) {
    SCOPED_TRACE(body);
    // A non-empty list is stored first so that clearing it can be seen.
    setStoredVersions({{"old", "release", "u", "t"}});
    fakes.serve(mirrorHost(0), kManifestPath, body, "application/json");
    EXPECT_EQ(fetch(), onVersions("[]"));
    EXPECT_TRUE(storedVersions().empty());
  }
}

// A failed fetch tells the page the upstream's error and keeps the list of
// the last successful one.
TEST_F(FetchVersionsTest, FailureKeepsThePreviousList) {
  fakes.serve(mirrorHost(0), kManifestPath, R"({"versions":[{"id":"a","type":"release","url":"u","releaseTime":"t"}]})",
              "application/json");
  ASSERT_EQ(fetch().rfind(kOnVersions, 0), 0u);
  const std::vector<VersionEntry> previous = storedVersions();
  ASSERT_EQ(previous.size(), 1u);

  for (size_t i = 0; i < 3; ++i) fakes.fault(mirrorHost(i), Fault::NotFound);
  // With every mirror failing, the message names the upstream URL and not any mirror.
  EXPECT_EQ(fetch(), onVersionsError("\"HTTP 404: https://" + kManifestHost + kManifestPath + "\""));
  EXPECT_EQ(storedVersions(), previous);
  EXPECT_EQ(fakes.count(kManifestHost, kManifestPath), 1);

  // A body that is not a manifest fails the same way, with the reader's message.
  fakes.clearFaults();
  // versions is an object instead of an array, so reading the manifest fails rather than the
  // transfer.
  fakes.serve(mirrorHost(0), kManifestPath, R"({"versions":{"id":"a"}})", "application/json");
  std::string event = fetch();
  // Only the start of the reader's message is checked.
  EXPECT_EQ(event.rfind(kOnVersionsError + "\"JSON 字段 versions 类型错误", 0), 0u) << event;
  EXPECT_EQ(storedVersions(), previous);
}

}  // namespace
}  // namespace jev
