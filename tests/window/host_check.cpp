// Drives the real GTK window host with a page of its own under a real X
// server: bound calls and their results, rejections and unknown names, pushed
// events before and after the page has loaded, and goClose ending the loop.
// Exit code 0 when everything arrived as sent. With the argument "inline" the
// page is loaded from its text, as when the page file cannot be written.
#include <gtk/gtk.h>

#include <cstdio>
#include <stdexcept>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "check_window.h"
#include "base/text.h"
#include "platform/paths.h"
#include "ui/bridge.h"
#include "ui/host/page_file.h"

namespace {

using jev::Arg;
using jev::ParamType;
using Args = std::vector<Arg>;
using Reply = std::optional<std::string>;

// The page records early pushes, background pushes and log lines, then reports them all once
// through testReport and calls goClose. The finished flag keeps finish to one report when both
// onDone and a failed main reach it. The unknown name is posted straight to the message handler to
// see the raw reply.
const char* const kPage = R"PAGE(<!doctype html>
<html><head><meta charset="utf-8"><title>host check</title>
<style>body{background:#0a0e14;color:#e6edf3;font:20px sans-serif;margin:40px}</style></head>
<body><h1>host check</h1><p id="state">running</p>
<script>
var early = [], seq = [], logs = [], out = {}, finished = false;
window.onEarly = function (i) { early.push(i); };
window.onSeq = function (i) { seq.push(i); };
window.onLog = function (m) { logs.push(m); };
window.onDone = function () { finish(); };
var tricky = 'quote " back \\ nl \n tag <\/script> seps \u2028\u2029 中文 \ud83d\ude00';
function outcome(p) {
  return p.then(function (v) { return 'resolved ' + JSON.stringify(v); },
                function (e) { return 'rejected ' + String(e && e.message || e); });
}
function finish() {
  if (finished) return;
  finished = true;
  out.early = early; out.seq = seq; out.logs = logs;
  document.getElementById('state').textContent = 'done';
  testReport(JSON.stringify(out)).then(function () { return goClose(); });
}
async function main() {
  out.missing = ['goClose', 'goMinimize', 'goMaximize', 'goStartDrag', 'goStartResize', 'goOpenURL',
                 'goOpenFolder', 'goLoadSettings', 'testEcho', 'testThrow'].filter(function (n) { return typeof window[n] !== 'function'; });
  localStorage.setItem('jev-check', 'kept');
  out.storage = localStorage.getItem('jev-check');
  out.echo = await testEcho(tricky, 42);
  out.nullResult = await goOpenFolder('ftp://example.invalid/');
  out.settingsType = typeof (await goLoadSettings());
  out.unknown = await window.webkit.messageHandlers.jev.postMessage('goNope:[]').then(JSON.parse);
  out.wrongType = await outcome(goStartResize('x'));
  out.wrongCount = await outcome(goOpenURL());
  // A function that throws is answered with the fault reply; the window lives on.
  out.fault = await outcome(testThrow());
  out.afterFault = await testEcho('again', 1);
  // The window shows only the launcher's page: leaving it is refused
  // (were it not, this script would end here and no report would come).
  location.href = 'https://example.invalid/';
  window.open('https://example.invalid/other');
  await new Promise(function (r) { setTimeout(r, 500); });
  out.stayed = location.protocol;
  await testPushes(tricky, 200);
}
main().catch(function (e) { out.error = String(e); finish(); });
</script></body></html>
)PAGE";

// Counted by expect; decides the exit code.
int failures = 0;

void expect(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
  if (!ok) ++failures;
}

}  // namespace

int main(int argc, char** argv) {
  // Any other argument, or none, loads the page from a written file.
  bool inlinePage = argc > 1 && std::string(argv[1]) == "inline";
  CheckWindow window("JEV host check");
  // Exit code 2 when no window opens, kept apart from 1 for failed checks.
  if (!window.host) return 2;
  jev::Host& host = *window.host;

  // Written by testReport while the window is still open, and read only after run returns.
  std::string report;
  int width = 0, height = 0;
  bool decorated = true;
  // Joins text and integer with '|', so the page's tricky text and 42 come back as that text
  // followed by "|42".
  host.bind({"testEcho", {ParamType::Text, ParamType::Integer}, [](const Args& a) -> Reply {
               return jev::textArg(a, 0) + "|" + std::to_string(jev::intArg(a, 1));
             }});
  // Answers "ok" at once; the thread logs the text, pushes n onSeq calls and then uiDone, which
  // the page answers with onDone and its report, so the report comes after all pushes.
  host.bind({"testPushes", {ParamType::Text, ParamType::Integer}, [](const Args& a) -> Reply {
               // From a background thread, as tasks push.
               std::thread([s = jev::textArg(a, 0), n = jev::intArg(a, 1)] {
                 jev::uiLog(s);
                 for (int64_t i = 0; i < n; ++i)
                   jev::pushJS(jev::strfmt("window.onSeq && window.onSeq(%lld)", static_cast<long long>(i)));
                 jev::uiDone();
               }).detach();
               return "ok";
             }});
  // The host turns the exception into its fault reply, which the page still receives as a resolved
  // value (checked below).
  host.bind({"testThrow", {}, [](const Args&) -> Reply { throw std::runtime_error("boom"); }});
  // Returning nullopt resolves the page's promise to null, after which the page calls goClose.
  host.bind({"testReport", {ParamType::Text}, [&](const Args& a) -> Reply {
               report = jev::textArg(a, 0);
               GtkWindow* w = GTK_WINDOW(host.windowHandle());
               gtk_window_get_size(w, &width, &height);
               decorated = gtk_window_get_decorated(w);
               return std::nullopt;
             }});

  // Pushed before the page exists: they must wait for it, in order.
  std::thread([] {
    // Joined before any page is loaded, so all 50 pushes are queued while no page exists yet.
    for (int i = 0; i < 50; ++i) jev::pushJS(jev::strfmt("window.onEarly && window.onEarly(%d)", i));
  }).join();

  if (inlinePage) {
    host.loadHTML(kPage);
  } else {
    // An empty path means the file could not be written.
    std::string path = jev::writePageFile(jev::platform::tempDir(), kPage);
    expect(!path.empty(), "page file written under " + jev::platform::tempDir());
    if (path.empty()) return 1;
    host.navigate(jev::fileURL(path));
  }
  // Blocks until goClose ends the loop.
  host.run();
  // Drops the bridge's host before the host is destroyed.
  window.close();
  std::printf("ok   goClose ended the UI loop\n");

  // Parses without throwing; a report that is empty or not JSON, as when the page never reported,
  // gives a discarded value.
  auto r = nlohmann::json::parse(report, nullptr, false);
  expect(!r.is_discarded() && r.is_object(), "report arrived: " + report.substr(0, 200));
  if (r.is_discarded() || !r.is_object()) return 1;
  // Must equal the page's tricky text; the page writes the emoji as a surrogate pair, here it is
  // one code point.
  std::string tricky = "quote \" back \\ nl \n tag </script> seps \u2028\u2029 中文 \U0001F600";
  std::vector<int> early(50), seq(200);
  for (int i = 0; i < 50; ++i) early[i] = i;
  for (int i = 0; i < 200; ++i) seq[i] = i;

  expect(!r.contains("error"), "page script ran without error: " + r.value("error", std::string()));
  // The page lists every expected name that is not a function, so an empty array means all were
  // bound.
  expect(r["missing"] == nlohmann::json::array(), "every bound name is a function: " + r["missing"].dump());
  expect(r["echo"] == tricky + "|42", "text and integer arguments and a text result arrive unchanged");
  expect(r["nullResult"].is_null(), "a function without a result resolves to null");
  expect(r["settingsType"] == "string", "goLoadSettings resolves to JSON text");
  expect(r["storage"] == "kept", "the page has local storage");
  expect(r["stayed"] == "file:", "the page cannot navigate the window away");
  expect(r["unknown"].is_null(), "an unknown name resolves to null");
  // goStartResize takes an integer and got text; the rejection message is expected to contain that
  // word.
  expect(jev::startsWith(r.value("wrongType", ""), "rejected ") &&
             r.value("wrongType", "").find("整数") != std::string::npos,
         "a wrong argument type rejects: " + r.value("wrongType", ""));
  expect(jev::startsWith(r.value("wrongCount", ""), "rejected "),
         "a wrong argument count rejects: " + r.value("wrongCount", ""));
  // A fault resolves rather than rejects: the value is JSON text of an error object carrying the
  // host's prefix and the thrown "boom".
  expect(r.value("fault", "") == R"(resolved "{\"error\":\"内部错误: boom\"}")",
         "a bound function that throws resolves to the fault reply: " + r.value("fault", ""));
  expect(r["afterFault"] == "again|1", "calls still work after a fault");
  expect(r["early"] == early,
         "events pushed before the page loaded arrive, in order: " + r["early"].dump().substr(0, 80));
  expect(r["logs"] == nlohmann::json::array({tricky}), "a log line arrives as the identical string");
  expect(r["seq"] == seq, "200 pushes from a background thread arrive in order");
  // 1440x810 is three quarters of each side of the 1920x1080 screen this check expects.
  expect(width == 1440 && height == 810,
         jev::strfmt("window is 1440x810 on a 1920x1080 screen (got %dx%d)", width, height));
  expect(!decorated, "window is undecorated");
  std::printf("%d failed\n", failures);
  return failures == 0 ? 0 : 1;
}
