/*
 * Tests the bridge between launcher code and the page through a TestHost, whose UI thread runs
 * scripts in order and records them. Each push becomes one script of fixed form, guarded by
 * "window.onX &&" so that a page without that handler ignores it. The tests cover those forms,
 * per-thread order, the logging of evaluation failures and the report each task kind makes on a
 * fault. They also check bound functions against their declared argument types, registration
 * against a fixed table, and the bounds on the concurrency setting.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <thread>

#include "support/test_host.h"
#include "ui/app_state.h"
#include "ui/host/binding.h"
#include "ui/bindings.h"
#include "ui/bridge.h"
#include "ui/task.h"

namespace jev {
namespace {

class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override { setBridgeHost(&host); }
  // Drains before detaching, so every push the test queued is evaluated and recorded; detaching
  // then keeps later pushes from reaching this host, which is destroyed with the fixture.
  void TearDown() override {
    host.drain();
    setBridgeHost(nullptr);
  }
  test::TestHost host;
};

// With no host, pushes are dropped; the test passes by returning without a crash.
TEST(Bridge, PushWithoutHostDoesNothing) {
  setBridgeHost(nullptr);
  uiLog("nobody listens");
  uiDone();
  pushJS("x()");
  SUCCEED();
}

TEST_F(BridgeTest, EventsHaveTheirFixedFormsAndKeepTheirOrder) {
  uiStatus("就绪");
  uiProgress(42, "资源 1/3");
  uiDone();
  uiLog("<b>");
  host.drain();
  EXPECT_EQ(host.scripts(), (std::vector<std::string>{
                                R"(window.onStatus && window.onStatus("就绪"))",
                                R"(window.onProgress && window.onProgress(42, "资源 1/3"))",
                                "window.onDone && window.onDone()",
                                R"(window.onLog && window.onLog("\u003cb\u003e"))",
                            }));
}

// Threads may interleave, but each thread's 200 pushes must appear with percentages 0 to 199 in
// order; 4 × 200 gives the 800 scripts expected.
TEST_F(BridgeTest, PushesFromManyThreadsKeepEachThreadsOrder) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) uiProgress(i, "t" + std::to_string(t));
    });
  for (auto& th : threads) th.join();
  host.drain();
  auto scripts = host.scripts();
  ASSERT_EQ(scripts.size(), 800u);
  for (int t = 0; t < 4; ++t) {
    int last = -1;
    std::string tag = "\"t" + std::to_string(t) + "\"";
    for (const auto& s : scripts) {
      if (s.find(tag) == std::string::npos) continue;
      // The first ( belongs to the onProgress call, so stoi reads the percentage and stops at the
      // comma: for onProgress(42, "t0") it gives 42.
      int pct = std::stoi(s.substr(s.find('(') + 1));
      EXPECT_EQ(pct, last + 1);
      last = pct;
    }
    EXPECT_EQ(last, 199);
  }
}

class ThrowingHost : public test::TestHost {
 public:
  void evaluate(const std::string&) override { throw std::runtime_error("page gone"); }
};

TEST(Bridge, EvaluationFailuresAreCaughtAndLogged) {
  ThrowingHost host;
  setBridgeHost(&host);
  // The bridge catches the throw on the UI thread and reports it as one line on stdout, which this
  // captures.
  testing::internal::CaptureStdout();
  uiDone();
  host.drain();
  setBridgeHost(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[JEV] Eval panic: page gone\n");
}

TEST(Bridge, ErrorJsonHasTheSingleErrorKey) {
  // The wrapped error joins the outer and inner messages with ": ", and the inner quotes are
  // escaped under the single key.
  EXPECT_EQ(errorJSON(Error::wrap("下载失败 x", Error("HTTP 404: \"u\""))),
            R"({"error":"下载失败 x: HTTP 404: \"u\""})");
}

// No settings gives 16, and so does a stored value of 0 or below; anything above 64 is cut to 64,
// including 1 << 40, which would not fit in an int.
TEST(Bridge, ConcurrencyComesFromTheSettingsWithinBounds) {
  {
    // appState() is shared, so its settings change only under its mutex; reset leaves no settings
    // at all.
    std::lock_guard lock(appState().mu);
    appState().settings.reset();
  }
  EXPECT_EQ(getConcurrency(), 16);
  struct Case {
    int64_t stored;
    int want;
  } cases[] = {{0, 16}, {-3, 16}, {1, 1}, {33, 33}, {64, 64}, {65, 64}, {1LL << 40, 64}};
  for (const auto& c : cases) {
    Settings s;
    s.Concurrency = c.stored;
    {
      std::lock_guard lock(appState().mu);
      appState().settings = std::make_shared<Settings>(s);
    }
    EXPECT_EQ(getConcurrency(), c.want) << c.stored;
  }
}

// A fault inside a task ends in exactly the report its kind calls for.
TEST_F(BridgeTest, TaskFaultsAreReportedByKind) {
  // Pipeline and ResourceDownload log the panic and then end with onDone; the lookup kinds send
  // only their error handler; Translation passes the task's extra argument P1 first; SignIn logs
  // the panic and sends a failed onLoginDone with an empty player name.
  struct Case {
    TaskKind kind;
    std::vector<std::string> want;
  } cases[] = {
      {TaskKind::Pipeline, {R"(window.onLog && window.onLog("[PANIC] boom"))", "window.onDone && window.onDone()"}},
      {TaskKind::ResourceDownload,
       {R"(window.onLog && window.onLog("[PANIC] boom"))", "window.onDone && window.onDone()"}},
      {TaskKind::ManifestFetch, {R"(window.onVersionsError && window.onVersionsError("内部错误: boom"))"}},
      {TaskKind::Search, {R"(window.onSearchError && window.onSearchError("内部错误: boom"))"}},
      {TaskKind::ResourceVersions,
       {R"(window.onResourceVersionsError && window.onResourceVersionsError("内部错误: boom"))"}},
      {TaskKind::Translation, {R"(window.onTranslateError && window.onTranslateError("P1", "内部错误: boom"))"}},
      {TaskKind::SignIn,
       {R"(window.onLog && window.onLog("[PANIC] boom"))",
        R"(window.onLoginDone && window.onLoginDone({"error":"内部错误: boom","playerName":"","success":false}))"}},
  };
  for (const auto& c : cases) {
    // Only scripts after this count belong to the current case, so earlier cases can neither mask
    // nor add to its result.
    size_t before = host.scripts().size();
    startTask(
        c.kind, [] { throw std::runtime_error("boom"); }, "P1");
    ASSERT_TRUE(host.waitFor([&](const auto& s) { return s.size() >= before + c.want.size(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // nothing more may follow
    host.drain();
    auto all = host.scripts();
    // Exact equality fails on any extra or missing script, not only on a wrong one.
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()), c.want);
  }
}

TEST_F(BridgeTest, NonStandardThrowsAreFaultsToo) {
  // A thrown int, not a std::exception, still counts as a fault: two scripts follow, and the last
  // is onDone.
  startTask(TaskKind::Pipeline, [] { throw 42; });
  ASSERT_TRUE(host.waitFor([](const auto& s) { return s.size() == 2; }));
  EXPECT_EQ(host.scripts().back(), "window.onDone && window.onDone()");
}

TEST_F(BridgeTest, ArgumentsAreCheckedAgainstTheDeclaredTypes) {
  std::string seen;
  // goEcho declares a Text and then an Integer; it records what it received and returns the text.
  host.bind(
      {"goEcho", {ParamType::Text, ParamType::Integer}, [&](const std::vector<Arg>& a) -> std::optional<std::string> {
         seen = textArg(a, 0) + "/" + std::to_string(intArg(a, 1));
         return textArg(a, 0);
       }});
  host.bind({"goNothing", {}, [](const std::vector<Arg>&) -> std::optional<std::string> { return std::nullopt; }});
  EXPECT_EQ(host.call("goEcho", R"(["a\"<", 7])"), R"("a\"\u003c")");
  EXPECT_EQ(seen, "a\"</7");
  // A whole number such as 7.0 is taken as an Integer.
  EXPECT_EQ(host.call("goEcho", R"(["a", 7.0])"), R"("a")");
  // A handler returning nothing and an unbound name both answer null rather than a rejection.
  EXPECT_EQ(host.call("goNothing", "[]"), "null");
  EXPECT_EQ(host.call("goMissing", "[]"), "null");
  // Rejected: too few or too many arguments, a number where text is declared, a quoted number, a
  // fraction, a non-array, and text that is not JSON.
  for (const char* bad : {R"(["a"])", R"(["a", 1, 2])", R"([1, 1])", R"(["a", "1"])", R"(["a", 1.5])", "{}", "nope"})
    EXPECT_EQ(host.call("goEcho", bad).rfind("reject: ", 0), 0u) << bad;
}

TEST_F(BridgeTest, RegistrationFollowsTheTableOrder) {
  registerBindings(host);
  // The rows present so far keep their places among the 24 functions; the
  // launcher's own additions come after them.
  const std::vector<std::string> table = {"goFetchVersions",
                                          "goListInstalledVersions",
                                          "goStartGame",
                                          "goClose",
                                          "goMinimize",
                                          "goMaximize",
                                          "goStartDrag",
                                          "goStartResize",
                                          "goOpenURL",
                                          "goOpenFolder",
                                          "goLoadSettings",
                                          "goSaveSettings",
                                          "goClearCache",
                                          "goMicrosoftLogin",
                                          "goMicrosoftLogout",
                                          "goGetAccountInfo",
                                          "goSetOfflineAccount",
                                          "goListAccounts",
                                          "goSwitchAccount",
                                          "goRemoveAccount",
                                          "goGetVersionSettings",
                                          "goSaveVersionSettings",
                                          "goListJavas",
                                          "goUploadSkin",
                                          "goSearchModrinth",
                                          "goSearchCurseForge",
                                          "goGetResourceVersions",
                                          "goTranslateModrinth",
                                          "goGetModrinthVersions",
                                          "goDownloadResource",
                                          "goOpenLogFolder",
                                          "goDeleteVersion",
                                          "goOpenVersionFolder",
                                          "goExportDiagnostics",
                                          "goListContent",
                                          "goSetModEnabled",
                                          "goCheckModUpdates",
                                          "goUpdateMods",
                                          "goDeleteContent",
                                          "goReadModpack",
                                          "goInstallModpack",
                                          "goExportModpack",
                                          "goCancelJob",
                                          "goCancelSignIn",
                                          "goPickFile",
                                          "goListSavedModpacks",
                                          "goSaveModpackPiece",
                                          "goSaveWindowTheme"};
  std::vector<size_t> positions;
  // Each bound name must appear in the table, and its table index is recorded in binding order.
  for (const auto& name : host.boundNames()) {
    auto it = std::find(table.begin(), table.end(), name);
    ASSERT_NE(it, table.end()) << name;
    positions.push_back(static_cast<size_t>(it - table.begin()));
  }
  // Ascending indexes mean the bindings came in table order, though not every row has to be bound.
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
  // The set drops repeats, so equal sizes mean no name was bound twice.
  EXPECT_EQ(std::set<std::string>(host.boundNames().begin(), host.boundNames().end()).size(), host.boundNames().size());
  for (const char* name : {"goLoadSettings", "goSaveSettings", "goClearCache"})
    EXPECT_NE(std::find(host.boundNames().begin(), host.boundNames().end(), name), host.boundNames().end()) << name;
}

}  // namespace
}  // namespace jev
