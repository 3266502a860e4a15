// The browser host over real HTTP on 127.0.0.1: the token and the Host and
// Origin checks, bound calls and their status codes, calls one at a time on
// the UI thread, pushed scripts in order on every open event stream.
#include "ui/host/browser_host.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "core/json.h"
#include "base/text.h"
#include "support/test_host.h"
#include "ui/bindings.h"
#include "ui/bridge.h"
#include "ui/host/page_file.h"

namespace jev {
namespace {

using Args = std::vector<Arg>;
using Reply = std::optional<std::string>;

// A minimal page whose own inline script sets the marker window.pageScript. Tests use that marker
// to check that the bridge script comes before it, and the page has a head tag for the bridge to
// follow.
const char* const kPage =
    "<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>t</title></head>"
    "<body><script>window.pageScript = 1;</script></body></html>";

// This is the exact Content-Security-Policy header the served page must carry. It is compared as
// one whole string, so any change to the host's policy has to be made here as well.
constexpr const char* kCSP =
    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src https: data:; "
    "connect-src 'self'";

// The events of a text/event-stream body: data lines joined by "\n",
// comments skipped.
std::vector<std::string> parseEvents(const std::string& body) {
  std::vector<std::string> events;
  size_t pos = 0;
  // Each event ends at a blank line, so a block is the text before the next "\n\n". Trailing text
  // without its blank line is not a complete event yet and is left out.
  for (size_t end; (end = body.find("\n\n", pos)) != std::string::npos; pos = end + 2) {
    std::string block = body.substr(pos, end - pos), data;
    bool any = false;
    size_t p = 0;
    // The `<=` lets the last line of a block, which has no newline after it, be read once; the
    // npos break then ends the loop.
    while (p <= block.size()) {
      size_t nl = block.find('\n', p);
      std::string line = block.substr(p, nl == std::string::npos ? std::string::npos : nl - p);
      // Only "data: " lines count. Comment lines such as ": open" and field lines such as "event:
      // close" are dropped, so "data: a\ndata: b\n\n" gives the single event "a\nb".
      if (startsWith(line, "data: ")) {
        data += (any ? "\n" : "") + line.substr(6);
        any = true;
      }
      if (nl == std::string::npos) break;
      p = nl + 1;
    }
    // A block with no data line, such as the ": open" comment, yields no event.
    if (any) events.push_back(data);
  }
  return events;
}

// One GET /events connection read on its own thread.
class EventReader {
 public:
  EventReader(int port, const std::string& token) {
    // The thread captures this, so the reader must outlive it. The stream ends only when the
    // server closes it or the 120 s read timeout passes.
    thread_ = std::thread([this, port, token] {
      httplib::Client cli("127.0.0.1", port);
      cli.set_read_timeout(120, 0);
      // Each chunk is appended under mu_ as it arrives, so the test thread can poll body() while
      // the stream is still open. Returning true keeps reading.
      cli.Get(("/events?token=" + token).c_str(), [this](const char* data, size_t len) {
        std::lock_guard lock(mu_);
        body_.append(data, len);
        return true;
      });
    });
  }
  // Joining here blocks until the stream ends. The host has to be shut down before a reader leaves
  // scope, or the join waits for the read timeout.
  ~EventReader() { waitEnd(); }

  std::string body() {
    std::lock_guard lock(mu_);
    return body_;
  }
  // Waits until the stream is open, or until it holds `n` events.
  bool waitOpen() {
    // The host writes a ": open" comment on the stream; tests wait for it before pushing, so that
    // nothing is pushed before this stream is listening.
    return waitUntil([&] { return body().find(": open") != std::string::npos; });
  }
  bool waitEvents(size_t n) {
    return waitUntil([&] { return parseEvents(body()).size() >= n; });
  }
  // Waits until the stream has ended (the connection closed).
  void waitEnd() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  // Polls every 25 ms up to 800 times, so it gives up after about 20 s and returns false instead
  // of hanging the test.
  static bool waitUntil(const std::function<bool()>& pred) {
    for (int i = 0; i < 800; ++i) {
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }

  // Guards body_, which the reader thread writes and the test thread reads.
  std::mutex mu_;
  std::string body_;
  std::thread thread_;
};

class BrowserHostTest : public testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the host pick a free port; the real port and the token are then read back from
    // the URL the host reports.
    auto started = BrowserHost::start(0);
    ASSERT_TRUE(started) << started.error().message();
    host = std::move(*started);
    std::string url = host->url();
    ASSERT_TRUE(startsWith(url, "http://127.0.0.1:")) << url;
    port = std::stoi(url.substr(17));
    // Adding 7 skips "?token="; everything after it is the token.
    token = url.substr(url.find("?token=") + 7);
    ASSERT_EQ(token.size(), 32u);

    // Bindings are registered before loadHTML, so the page that is served already names all of
    // them, testEcho included.
    registerBindings(*host);
    // Records the calling thread and joins text and integer, so ["x", 7] answers "x|7".
    host->bind({"testEcho", {ParamType::Text, ParamType::Integer}, [this](const Args& a) -> Reply {
                  callThreads.push_back(std::this_thread::get_id());
                  return textArg(a, 0) + "|" + std::to_string(intArg(a, 1));
                }});
    host->bind({"testNothing", {}, [](const Args&) -> Reply { return std::nullopt; }});
    // Counts the calls in flight and keeps the highest count. The 10 ms sleep widens the window in
    // which overlapping calls would show, so maxInFlight above 1 would mean two calls ran at once.
    host->bind({"testSlow", {}, [this](const Args&) -> Reply {
                  int now = ++inFlight;
                  maxInFlight = std::max(maxInFlight.load(), now);
                  callThreads.push_back(std::this_thread::get_id());
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
                  --inFlight;
                  return "ok";
                }});
    host->loadHTML(kPage);
    // Routes pushJS and uiLog to this host; TearDown clears it before the host is destroyed.
    setBridgeHost(host.get());
    // run() blocks, so it gets its own thread, which becomes the UI thread. runEnded is set when
    // run returns, and GoCloseEndsTheRun waits on that.
    ui = std::thread([this] {
      uiThread = std::this_thread::get_id();
      host->run();
      runEnded.set_value();
    });
  }

  void TearDown() override {
    // host may already be null, and ui already joined, when a test has shut them down itself. The
    // bridge host is cleared before reset, so no push reaches a destroyed host.
    if (host) host->close();
    if (ui.joinable()) ui.join();
    setBridgeHost(nullptr);
    host.reset();
  }

  // tok is a parameter so tests can send a wrong token.
  httplib::Result post(const std::string& name, const std::string& body, const std::string& tok) {
    httplib::Client cli("127.0.0.1", port);
    return cli.Post(("/call/" + name + "?token=" + tok).c_str(), body, "application/json");
  }

  std::unique_ptr<BrowserHost> host;
  int port = 0;
  std::string token;
  std::thread ui;
  // Atomic because the UI thread writes it while the test thread reads it.
  std::atomic<std::thread::id> uiThread;
  std::promise<void> runEnded;
  std::vector<std::thread::id> callThreads;  // written on the UI thread only
  std::atomic<int> inFlight{0}, maxInFlight{0};
};

TEST_F(BrowserHostTest, ServesThePageWithTheBridgeFirst) {
  httplib::Client cli("127.0.0.1", port);
  auto res = cli.Get(("/?token=" + token).c_str());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Security-Policy"), kCSP);
  EXPECT_EQ(res->get_header_value("Referrer-Policy"), "no-referrer");
  // The bridge is the first inline script that opens with "(function". It must sit after <head>
  // and before the page's own script, so page code can already use it.
  size_t bridge = res->body.find("<script>(function");
  size_t own = res->body.find("window.pageScript");
  ASSERT_NE(bridge, std::string::npos);
  EXPECT_LT(bridge, own);
  EXPECT_LT(res->body.find("<head>"), bridge);
  // The quoted names show that the bridge carries both the built-in bindings and the test's own.
  for (const char* name : {"\"goClose\"", "\"goOpenURL\"", "\"goLoadSettings\"", "\"testEcho\""})
    EXPECT_NE(res->body.find(name), std::string::npos) << name;
}

TEST_F(BrowserHostTest, EveryRequestNeedsTheToken) {
  std::string wrong = token;
  // Only the last character is flipped, so the wrong token keeps the right length.
  wrong.back() = wrong.back() == '0' ? '1' : '0';
  httplib::Client cli("127.0.0.1", port);
  // The paths are: no token, an empty token, a wrong token, the right token with a character
  // added, and /events with none or with a wrong one.
  std::vector<std::string> paths = {
      "/", "/?token=", "/?token=" + wrong, "/?token=" + token + "0", "/events", "/events?token=" + wrong};
  for (const std::string& path : paths) {
    auto res = cli.Get(path.c_str());
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 403) << path;
  }
  auto res = post("testEcho", "[\"x\", 1]", wrong);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 403);
  // An empty callThreads shows the handler never ran, not merely that the reply was 403.
  EXPECT_TRUE(callThreads.empty()) << "a call without the token ran";
}

TEST_F(BrowserHostTest, HostAndOriginMustBeThisAddress) {
  std::string self = strfmt("127.0.0.1:%d", port);
  struct Case {
    std::string host, origin;
    int status;
  } cases[] = {
      {self, "", 200},
      {self, "http://" + self, 200},
      {strfmt("localhost:%d", port), "", 403},
      {"127.0.0.1:1", "", 403},
      {"evil.example", "", 403},
      {self, "http://evil.example", 403},
      {self, "null", 403},
      {self, strfmt("http://localhost:%d", port), 403},
      {self, "https://" + self, 403},
  };
  for (const Case& c : cases) {
    httplib::Headers headers{{"Host", c.host}};
    // An empty origin in the table means the Origin header is not sent at all.
    if (!c.origin.empty()) headers.emplace("Origin", c.origin);
    httplib::Client cli("127.0.0.1", port);
    auto res = cli.Post(("/call/testNothing?token=" + token).c_str(), headers, "[]", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << "Host " << c.host << " Origin " << c.origin;
  }
}

TEST_F(BrowserHostTest, CallsAnswerWithJSONOrAShortText) {
  // This mixes non-ASCII text, a quote, a backslash, a closing script tag and U+2028, all of which
  // must survive the JSON round trip unchanged.
  std::string tricky = "引号\" \\ </script> \u2028";
  struct Case {
    std::string name, body;
    int status;
    std::string reply;  // for 200
  } cases[] = {
      {"testEcho", "[" + jsonString(tricky) + ", 7]", 200, jsonString(tricky + "|7")},
      {"testEcho", "[\"x\", 7.0]", 200, "\"x|7\""},
      {"testNothing", "[]", 200, "null"},
      {"goNope", "[1, 2]", 200, "null"},
      {"testEcho", "[\"x\"]", 400, ""},
      {"testEcho", "[1, 2]", 400, ""},
      {"testEcho", "[\"x\", \"y\"]", 400, ""},
      {"testEcho", "not json", 400, ""},
      {"testEcho", "{\"a\": 1}", 400, ""},
  };
  // 7.0 is accepted as an integer, and an unknown name answers 200 with null. A missing argument,
  // wrong types, non-JSON and a non-array body each get 400 with a non-empty text.
  for (const Case& c : cases) {
    auto res = post(c.name, c.body, token);
    ASSERT_TRUE(res) << c.name << " " << c.body;
    EXPECT_EQ(res->status, c.status) << c.name << " " << c.body;
    if (c.status == 200)
      EXPECT_EQ(res->body, c.reply) << c.name << " " << c.body;
    else
      EXPECT_FALSE(res->body.empty()) << c.name << " " << c.body;
  }
}

// Six clients post five times each, 30 concurrent calls in all. A maxInFlight of 1, with every
// recorded thread equal to the UI thread, shows the calls ran one after another there.
TEST_F(BrowserHostTest, CallsRunOneAtATimeOnTheUIThread) {
  std::vector<std::thread> clients;
  std::atomic<int> okCount{0};
  for (int t = 0; t < 6; ++t)
    clients.emplace_back([&] {
      for (int i = 0; i < 5; ++i) {
        auto res = post("testSlow", "[]", token);
        if (res && res->status == 200 && res->body == "\"ok\"") ++okCount;
      }
    });
  for (auto& c : clients) c.join();
  EXPECT_EQ(okCount, 30);
  EXPECT_EQ(maxInFlight, 1);
  ASSERT_EQ(callThreads.size(), 30u);
  for (auto id : callThreads) EXPECT_EQ(id, uiThread.load());
}

TEST_F(BrowserHostTest, PushedScriptsReachEveryOpenStreamInOrder) {
  std::vector<std::string> expected;
  {
    // The readers live in this scope, so their destructors join only after the host has been
    // destroyed below.
    EventReader a(port, token), b(port, token);
    ASSERT_TRUE(a.waitOpen());
    ASSERT_TRUE(b.waitOpen());
    // The pushes come from a thread that is neither the UI thread nor a reader's, and all 302 must
    // arrive in order.
    std::thread pusher([&] {
      uiLog("引号\" </script> \u2028");
      for (int i = 0; i < 300; ++i) pushJS(strfmt("seq(%d)", i));
      pushJS("first();\nsecond();");
    });
    pusher.join();
    // uiLog is pushed as a guarded call to window.onLog with its text JSON-encoded.
    expected.push_back("window.onLog && window.onLog(" + jsonString("引号\" </script> \u2028") + ")");
    for (int i = 0; i < 300; ++i) expected.push_back(strfmt("seq(%d)", i));
    // The script with a newline travels as two data lines, and parseEvents joins them again.
    expected.push_back("first();\nsecond();");
    ASSERT_TRUE(a.waitEvents(expected.size()));
    ASSERT_TRUE(b.waitEvents(expected.size()));
    EXPECT_EQ(parseEvents(a.body()), expected);
    EXPECT_EQ(parseEvents(b.body()), expected);

    // A stream opened later gets only what is pushed after it opened.
    EventReader late(port, token);
    ASSERT_TRUE(late.waitOpen());
    pushJS("late()");
    ASSERT_TRUE(late.waitEvents(1));
    EXPECT_EQ(parseEvents(late.body()), std::vector<std::string>{"late()"});
    // a also receives late(); only its count is checked.
    ASSERT_TRUE(a.waitEvents(expected.size() + 1));

    // Shutdown order: close, join the UI thread, clear the bridge host, then destroy the host.
    host->close();
    ui.join();
    setBridgeHost(nullptr);
    host.reset();  // ends every stream, so the readers return
    a.waitEnd();
    // The last event tells the page's bridge not to reconnect.
    EXPECT_TRUE(endsWith(a.body(), "event: close\ndata: close\n\n")) << a.body().substr(a.body().size() - 60);
  }
}

TEST_F(BrowserHostTest, GoCloseEndsTheRun) {
  auto res = post("goClose", "[]", token);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "null");
  // goClose answers null at once; run then returns and sets runEnded, which is waited on for up to
  // 20 s.
  EXPECT_EQ(runEnded.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
}

TEST_F(BrowserHostTest, NavigateServesThePageFile) {
  test::TempDir tmp;
  // A space, '#' and '%' all need escaping in a URL. The page served after navigate must still be
  // this file's content.
  std::string path = writePageFile(tmp / "a b#%", "<html><head></head><body>from the file 文件</body></html>");
  ASSERT_FALSE(path.empty());
  host->navigate(fileURL(path));
  httplib::Client cli("127.0.0.1", port);
  auto res = cli.Get(("/?token=" + token).c_str());
  ASSERT_TRUE(res);
  EXPECT_NE(res->body.find("from the file 文件"), std::string::npos) << res->body;
}

TEST(BrowserHostPort, APortInUseIsAnError) {
  // first stays alive to the end of the test and holds its port, so a second host on that port
  // must fail to start.
  auto first = BrowserHost::start(0);
  ASSERT_TRUE(first);
  std::string url = (*first)->url();
  int port = std::stoi(url.substr(17));
  auto second = BrowserHost::start(port);
  EXPECT_FALSE(second) << "two hosts listen on port " << port;
}

TEST(InjectScript, GoesRightAfterTheOpeningHeadTag) {
  struct Case {
    std::string html, want;
  } cases[] = {
      {"<!doctype html><html><head><title>t</title></head></html>",
       "<!doctype html><html><head><script>S</script><title>t</title></head></html>"},
      {"<HTML><HEAD lang=\"x\"><meta></HEAD>", "<HTML><HEAD lang=\"x\"><script>S</script><meta></HEAD>"},
      {"<html><body><header>h</header></body></html>",
       "<html><script>S</script><body><header>h</header></body></html>"},
      {"<!DOCTYPE html><p>x</p>", "<!DOCTYPE html><script>S</script><p>x</p>"},
      {"<p>x</p>", "<script>S</script><p>x</p>"},
      {"", "<script>S</script>"},
  };
  // Each case in turn: the script goes right after <head>, or after a <HEAD ...> tag with
  // attributes in any case; <header> does not count; with no head it goes after <html> or the
  // doctype, otherwise at the very start; an empty page becomes just the script.
  for (const Case& c : cases) EXPECT_EQ(injectScript(c.html, "S"), c.want) << c.html;
}

}  // namespace
}  // namespace jev
