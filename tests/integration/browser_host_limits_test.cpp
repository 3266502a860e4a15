// The browser host under hostile clients: it refuses before it reads a body,
// caps what it reads, and idle or slow connections neither hold up calls
// that carry the token nor stay open for ever.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "base/text.h"
#include "ui/bindings.h"
#include "ui/bridge.h"
#include "ui/page_events.h"
#include "ui/host/browser_host.h"

namespace jev {
namespace {

using Clock = std::chrono::steady_clock;

int connectTo(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void sendAll(int fd, const std::string& s) {
  size_t off = 0;
  while (off < s.size()) {
    ssize_t n = send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return;
    off += static_cast<size_t>(n);
  }
}

// What the server sends until it closes, or until `seconds` pass.
std::string readUntilClosed(int fd, int seconds) {
  std::string out;
  auto end = Clock::now() + std::chrono::seconds(seconds);
  char buf[4096];
  while (Clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// Whether the server closes `fd` within `seconds`.
bool closedWithin(int fd, int seconds) {
  auto end = Clock::now() + std::chrono::seconds(seconds);
  char buf[4096];
  while (Clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    if (recv(fd, buf, sizeof buf, 0) <= 0) return true;
  }
  return false;
}

class BrowserHostLimits : public testing::Test {
 protected:
  void SetUp() override {
    // Both ends of every connection live in this process.
    rlimit lim{};
    getrlimit(RLIMIT_NOFILE, &lim);
    lim.rlim_cur = std::max<rlim_t>(lim.rlim_cur, std::min<rlim_t>(lim.rlim_max, 4096));
    setrlimit(RLIMIT_NOFILE, &lim);
    auto started = BrowserHost::start(0);
    ASSERT_TRUE(started) << started.error().message();
    host = std::move(*started);
    std::string url = host->url();
    port = std::stoi(url.substr(17));
    token = url.substr(url.find("?token=") + 7);
    registerBindings(*host);
    host->bind({"testEcho", {ParamType::Text}, [](const std::vector<Arg>& a) -> std::optional<std::string> {
                  return textArg(a, 0);
                }});
    host->loadHTML("<html><head></head><body></body></html>");
    setBridgeHost(host.get());
    ui = std::thread([this] { host->run(); });
  }
  void TearDown() override {
    if (host) host->close();
    if (ui.joinable()) ui.join();
    setBridgeHost(nullptr);
    host.reset();
  }
  std::string head(const std::string& target, size_t length) const {
    return strfmt(
        "POST %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nContent-Type: application/json\r\nContent-Length: %zu\r\n\r\n",
        target.c_str(), port, length);
  }

  std::unique_ptr<BrowserHost> host;
  int port = 0;
  std::string token;
  std::thread ui;
};

TEST_F(BrowserHostLimits, RefusesOnTheHeadWithoutWaitingForTheBody) {
  struct Case {
    std::string target;
    size_t length;
    std::string status;
  } cases[] = {
      {"/call/testEcho", 600u << 20, "HTTP/1.1 403 "},                 // no token
      {"/call/testEcho?token=" + token, 600u << 20, "HTTP/1.1 413 "},  // too big to take
  };
  for (const Case& c : cases) {
    int fd = connectTo(port);
    ASSERT_GE(fd, 0);
    sendAll(fd, head(c.target, c.length));
    sendAll(fd, std::string(64 * 1024, 'x'));  // a first piece of the body, no more
    std::string reply = readUntilClosed(fd, 30);
    close(fd);
    EXPECT_EQ(reply.rfind(c.status, 0), 0u) << c.target << ": " << reply;
  }
}

TEST_F(BrowserHostLimits, IdleAndSlowConnectionsDoNotHoldUpACall) {
  std::vector<int> idle, slow;
  for (int i = 0; i < 400; i++) {
    int fd = connectTo(port);
    ASSERT_GE(fd, 0) << i;
    idle.push_back(fd);
  }
  const std::string slowHead = head("/call/testEcho?token=" + token, 5);
  for (int i = 0; i < 60; i++) {
    int fd = connectTo(port);
    ASSERT_GE(fd, 0) << i;
    slow.push_back(fd);
  }
  // The slow ones send their request a byte at a time, all the while.
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    for (size_t at = 0; !stop && at < slowHead.size(); at++) {
      for (int fd : slow) send(fd, slowHead.data() + at, 1, MSG_NOSIGNAL);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });

  auto before = Clock::now();
  httplib::Client cli("127.0.0.1", port);
  cli.set_read_timeout(120, 0);
  auto res = cli.Post(("/call/testEcho?token=" + token).c_str(), "[\"hi\"]", "application/json");
  auto took = Clock::now() - before;
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "\"hi\"");
  // A generous bound: before, such a call waited about a minute.
  EXPECT_LT(took, std::chrono::seconds(10));

  // Neither kind stays open for ever.
  EXPECT_TRUE(closedWithin(idle.front(), 60)) << "an idle connection is ended";
  EXPECT_TRUE(closedWithin(slow.front(), 60)) << "a slow request is ended";
  stop = true;
  trickle.join();
  for (int fd : idle) close(fd);
  for (int fd : slow) close(fd);
}

// Several large lists pushed at once pile up more than the stream's backlog
// limit; a page that reads them at its own pace still gets every one.
TEST_F(BrowserHostLimits, LargeEventsReachAPageReadingAtItsOwnPace) {
  int fd = connectTo(port);
  ASSERT_GE(fd, 0);
  sendAll(fd, strfmt("GET /events?token=%s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n", token.c_str(), port));
  std::string got;
  char buf[64 * 1024];
  auto readSome = [&] {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) return true;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    got.append(buf, static_cast<size_t>(n));
    return true;
  };
  while (got.find(": open") == std::string::npos && readSome()) {
  }
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (int i = 0; i < 3500; i++) list.push_back(std::string(1000, 'a' + i % 26));
  for (int i = 0; i < 3; i++) uiResourceVersions(list);
  auto events = [&] {
    size_t count = 0;
    const std::string call = "window.onResourceVersions([";
    for (size_t at = got.find(call); at != std::string::npos; at = got.find(call, at + 1)) count++;
    return count;
  };
  bool open = true;
  for (auto end = Clock::now() + std::chrono::seconds(120); open && events() < 3 && Clock::now() < end;) {
    open = readSome();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  close(fd);
  EXPECT_TRUE(open) << "the stream was dropped after " << got.size() << " bytes";
  EXPECT_EQ(events(), 3u);
}

}  // namespace
}  // namespace jev
