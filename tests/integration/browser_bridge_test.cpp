// The browser host's bridge script in a real browser: Debian's chromium,
// driven by Playwright, talks to an in-process host over 127.0.0.1 under the
// page's own content security policy.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/text.h"
#include "ui/bridge.h"
#include "ui/host/browser_host.h"

namespace jev {
namespace {

using Args = std::vector<Arg>;
using Reply = std::optional<std::string>;

// The page fires 20 testOrder calls without awaiting while still loading. It then awaits the other
// calls in turn and writes all results as JSON into #out for the driver to read. The `tricky`
// string mixes quotes, a backslash, a newline, a closing script tag, U+2028/U+2029, Chinese and a
// surrogate-pair emoji.
const char* const kPage = R"PAGE(<!doctype html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>bridge</title></head>
<body><pre id="out"></pre>
<script>
var seq = [], logs = [], out = {};
var tricky = 'quote " back \\ nl \n tag <\/script> seps \u2028\u2029 中文 \ud83d\ude00';
window.onSeq = function (i) { seq.push(i); };
window.onLog = function (m) { logs.push(m); };
window.onDone = function () {
  out.seq = seq; out.logs = logs;
  document.getElementById('out').textContent = JSON.stringify(out);
};
function outcome(p) {
  return p.then(function (v) { return 'resolved ' + JSON.stringify(v); },
                function (e) { return 'rejected ' + String(e && e.message || e); });
}
// Called at once while the page is still loading, not awaited: they must
// still arrive in call order, and their events must not be lost.
for (var i = 0; i < 20; i++) testOrder(i);
(async function () {
  out.echo = await testEcho(tricky, 42);
  out.nothing = await testNothing();
  out.wrongType = await outcome(testEcho(1, 2));
  out.wrongCount = await outcome(testEcho('x'));
  out.order = JSON.parse(await testOrders());
  await testPushes(tricky, 100);
})().catch(function (e) {
  out.error = String(e);
  document.getElementById('out').textContent = JSON.stringify(out);
});
</script></body></html>
)PAGE";

// Returns the command's standard output, or an empty string if popen fails. The exit status is
// ignored.
std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  // Reads until EOF, so the call blocks until the command finishes.
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

TEST(BrowserBridge, CallsAndPushedEventsInChromium) {
  // Port 0; the chosen address comes back through host->url().
  auto started = BrowserHost::start(0);
  ASSERT_TRUE(started) << started.error().message();
  std::unique_ptr<BrowserHost> host = std::move(*started);
  std::vector<int64_t> order;
  // Records the integers in the order the host runs the calls. Returning nullopt gives the page a
  // null result.
  host->bind({"testOrder", {ParamType::Integer}, [&](const Args& a) -> Reply {
                order.push_back(intArg(a, 0));
                return std::nullopt;
              }});
  // Returns the recorded order as JSON text, which the page parses.
  host->bind({"testOrders", {}, [&](const Args&) -> Reply { return nlohmann::json(order).dump(); }});
  // Typed as (Text, Integer), so the page's calls testEcho(1, 2) and testEcho('x') must be
  // rejected.
  host->bind({"testEcho", {ParamType::Text, ParamType::Integer}, [](const Args& a) -> Reply {
                return textArg(a, 0) + "|" + std::to_string(intArg(a, 1));
              }});
  host->bind({"testNothing", {}, [](const Args&) -> Reply { return std::nullopt; }});
  // Replies "ok" at once. A detached thread then pushes one log, 100 onSeq calls and the done
  // signal, so these events arrive after the call has returned.
  host->bind({"testPushes", {ParamType::Text, ParamType::Integer}, [](const Args& a) -> Reply {
                std::thread([s = textArg(a, 0), n = intArg(a, 1)] {
                  uiLog(s);
                  for (int64_t i = 0; i < n; ++i)
                    pushJS(strfmt("window.onSeq && window.onSeq(%lld)", static_cast<long long>(i)));
                  uiDone();
                }).detach();
                return "ok";
              }});
  // The page and the bridge host are set before the UI loop starts, so early calls from the page
  // find their bindings.
  host->loadHTML(kPage);
  setBridgeHost(host.get());
  std::thread ui([&] { host->run(); });

  std::string driver = std::string(JEV_SOURCE_DIR) + "/tests/e2e/host_bridge_driver.mjs";
  // The driver's printed output, including stderr, is expected to be one JSON object with
  // "problems" and "out".
  std::string printed = run("node '" + driver + "' '" + host->url() + "' 2>&1");

  // Closing ends run() so the thread can be joined. The bridge host is cleared before the host is
  // destroyed.
  host->close();
  ui.join();
  setBridgeHost(nullptr);
  host.reset();

  // Parses without exceptions; output that is not JSON yields a non-object, and the assert prints
  // it.
  auto result = nlohmann::json::parse(printed, nullptr, false);
  ASSERT_TRUE(result.is_object()) << printed;
  // The two calls with wrong arguments are answered 400, which chromium
  // reports on its console; nothing else may show up there.
  for (const auto& p : result["problems"])
    EXPECT_NE(p.get<std::string>().find("status of 400"), std::string::npos) << p;
  ASSERT_TRUE(result["out"].is_string()) << printed;
  auto out = nlohmann::json::parse(result["out"].get<std::string>(), nullptr, false);
  ASSERT_TRUE(out.is_object()) << printed;
  // The same text as the page's `tricky`, written as a C++ literal.
  std::string tricky = "quote \" back \\ nl \n tag </script> seps \u2028\u2029 中文 \U0001F600";
  std::vector<int> seq(100), calls(20);
  for (int i = 0; i < 100; ++i) seq[i] = i;
  for (int i = 0; i < 20; ++i) calls[i] = i;
  EXPECT_FALSE(out.contains("error")) << out.dump();
  EXPECT_EQ(out["echo"], tricky + "|42");
  EXPECT_TRUE(out["nothing"].is_null());
  // value() yields "" when the key is missing, so a missing result fails here rather than
  // throwing.
  EXPECT_TRUE(startsWith(out.value("wrongType", ""), "rejected ")) << out.dump();
  EXPECT_TRUE(startsWith(out.value("wrongCount", ""), "rejected ")) << out.dump();
  EXPECT_EQ(out["order"], calls);
  // Exactly one log arrives, and the tricky text survives the push intact.
  EXPECT_EQ(out["logs"], nlohmann::json::array({tricky}));
  EXPECT_EQ(out["seq"], seq);
}

}  // namespace
}  // namespace jev
