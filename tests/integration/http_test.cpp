/*
 * Tests the HTTP layer against FakeServices: httpGet builds a list of candidate URLs (the mirrors
 * first, then the upstream), tries them in order and logs each try to stdout. httpGetDirect asks
 * the one URL without logging and turns a bad status into an error. httpDo sends any method,
 * headers and body and returns the status as part of the answer. Several tests capture stdout to
 * match the log line by line with regular expressions. The client tests change process environment
 * variables (the CA file and HTTPS_PROXY) and restore them before their assertions. The proxy test
 * runs a real proxy as a child process on a loopback port.
 */
#include "core/http.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <sstream>
#include <thread>

#include "core/mirror.h"
#include "fakes/fake_services.h"
#include "support/test_host.h"

namespace jev {
namespace {

using test::FakeRequest;
using test::FakeResponse;
using test::FakeServices;
using test::Fault;
using test::mirrorHost;

const std::string kManifestPath = "/mc/game/version_manifest_v2.json";
// The upstream form of the URL; httpGet derives the mirror candidates from it.
const std::string kManifestURL = "https://piston-meta.mojang.com" + kManifestPath;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  // getline drops the newline, and a trailing newline adds no empty last line.
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Paths of the requests the fakes saw, as "host path".
std::vector<std::string> seen(const FakeServices& fakes) {
  std::vector<std::string> out;
  // Requests appear in the order the fakes received them.
  for (const auto& r : fakes.requests()) out.push_back(r.host + " " + r.path);
  return out;
}

TEST(HttpGetTest, TriesMirrorsInOrderThenUpstreamAndLogsEachTry) {
  FakeServices fakes;
  fakes.serve("piston-meta.mojang.com", kManifestPath, R"({"ok":1})", "application/json");
  fakes.fault(mirrorHost(0), Fault::NotFound);
  fakes.fault(mirrorHost(1), Fault::BadGateway);
  fakes.fault(mirrorHost(2), Fault::Refuse);

  testing::internal::CaptureStdout();
  auto r = httpGet(kManifestURL);
  std::string out = testing::internal::GetCapturedStdout();

  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(*r, R"({"ok":1})");
  auto got = lines(out);
  // Nine lines: a header with the candidate count, then a try line and a result line for each of
  // the four candidates.
  ASSERT_EQ(got.size(), 9u) << out;
  // Matches the elapsed time with one decimal, e.g. "(0.3s): ".
  const std::string t = R"(\(\d+\.\ds\): )";
  const std::vector<std::string> want = {
      R"(\[JEV\] httpGet: 4 个候选地址)",
      R"(\[JEV\]   尝试\[1/4\] )" + std::regex_replace(MirrorHosts[0] + kManifestPath, std::regex(R"([.])"), R"(\.)"),
      R"(\[JEV\]     失败 )" + t + "HTTP 404",
      R"(\[JEV\]   尝试\[2/4\] )" + std::regex_replace(MirrorHosts[1] + kManifestPath, std::regex(R"([.])"), R"(\.)"),
      R"(\[JEV\]     失败 )" + t + "HTTP 502",
      R"(\[JEV\]   尝试\[3/4\] )" + std::regex_replace(MirrorHosts[2] + kManifestPath, std::regex(R"([.])"), R"(\.)"),
      R"(\[JEV\]     失败 )" + t + R"(GET https://.*)",  // the transport error's text
      R"(\[JEV\]   尝试\[4/4\] https://piston-meta\.mojang\.com/mc/game/version_manifest_v2\.json)",
      R"(\[JEV\]     成功 )" + t + "8 字节",
  };
  for (size_t i = 0; i < want.size(); i++) {
    EXPECT_TRUE(std::regex_match(got[i], std::regex(want[i]))) << "line " << i << ": " << got[i];
  }
  // The refused mirror never got a request, so only three requests appear.
  EXPECT_EQ(seen(fakes),
            (std::vector<std::string>{mirrorHost(0) + " " + kManifestPath, mirrorHost(1) + " " + kManifestPath,
                                      "piston-meta.mojang.com " + kManifestPath}));
}

TEST(HttpGetTest, OnlyTheUpstreamErrorReachesTheCaller) {
  struct Case {
    const char* name;
    Fault mirrors, upstream;
    std::string wantRegex;
  };
  // Each case gives all mirrors one fault and the upstream another; the mirrors' errors are only
  // logged.
  const Case cases[] = {
      {"all 404", Fault::NotFound, Fault::NotFound,
       "HTTP 404: " + std::regex_replace(kManifestURL, std::regex(R"([.])"), R"(\.)")},
      {"mirrors 500, upstream 502", Fault::ServerError, Fault::BadGateway,
       "HTTP 502: " + std::regex_replace(kManifestURL, std::regex(R"([.])"), R"(\.)")},
      {"mirrors 404, upstream refused", Fault::NotFound, Fault::Refuse,
       "GET " + std::regex_replace(kManifestURL, std::regex(R"([.])"), R"(\.)") + ": .+"},
  };
  for (const auto& c : cases) {
    FakeServices fakes;
    for (int i = 0; i < 3; i++) fakes.fault(mirrorHost(i), c.mirrors);
    fakes.fault("piston-meta.mojang.com", c.upstream);
    testing::internal::CaptureStdout();
    auto r = httpGet(kManifestURL);
    // Ends the capture before the next case starts a new one; the output itself is not needed
    // here.
    testing::internal::GetCapturedStdout();
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_TRUE(std::regex_match(r.error().message(), std::regex(c.wantRegex)))
        << c.name << ": " << r.error().message();
  }
}

TEST(HttpGetTest, BodyCutShortIsAReadFailureAndTheNextCandidateAnswers) {
  FakeServices fakes;
  std::string body(100000, 'x');
  for (int i = 0; i < 3; i++) fakes.serve(mirrorHost(i), kManifestPath, body);
  // Only mirror 0 cuts the body short; mirrors 1 and 2 serve the full 100000 bytes.
  fakes.fault(mirrorHost(0), Fault::CutShort);

  testing::internal::CaptureStdout();
  auto r = httpGet(kManifestURL);
  auto got = lines(testing::internal::GetCapturedStdout());

  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(r->size(), body.size());
  // Five lines: the header, try 1, its read failure, then try 2 and its success.
  ASSERT_EQ(got.size(), 5u);
  EXPECT_TRUE(std::regex_match(got[2], std::regex(R"(\[JEV\]     读取失败 \(\d+\.\ds\): .+)"))) << got[2];
  EXPECT_TRUE(std::regex_match(got[4], std::regex(R"(\[JEV\]     成功 \(\d+\.\ds\): 100000 字节)"))) << got[4];
}

TEST(HttpGetTest, URLsWithoutARuleAreFetchedFromUpstreamOnly) {
  FakeServices fakes;
  // A URL whose host has no mirror rule.
  const std::string path = "/api/maven/versions/releases/net/neoforged/neoforge";
  fakes.serve("maven.neoforged.net", path, R"({"versions":["21.1.1"]})");

  testing::internal::CaptureStdout();
  auto r = httpGet("https://maven.neoforged.net" + path);
  auto got = lines(testing::internal::GetCapturedStdout());

  ASSERT_TRUE(r.ok()) << r.error().message();
  ASSERT_GE(got.size(), 2u);
  // One candidate, so the try line reads 1/1.
  EXPECT_EQ(got[0], "[JEV] httpGet: 1 个候选地址");
  EXPECT_EQ(got[1], "[JEV]   尝试[1/1] https://maven.neoforged.net" + path);
  EXPECT_EQ(seen(fakes), std::vector<std::string>{"maven.neoforged.net " + path});
}

TEST(HttpGetTest, StalledCandidateIsAbandonedAfterTheTimeLimit) {
  FakeServices fakes;
  fakes.serve(mirrorHost(1), kManifestPath, "{}");
  fakes.fault(mirrorHost(0), Fault::Stall);
  testing::internal::CaptureStdout();
  auto r = httpGet(kManifestURL);
  auto got = lines(testing::internal::GetCapturedStdout());
  ASSERT_TRUE(r.ok()) << r.error().message();
  ASSERT_EQ(got.size(), 5u);
  // The stalled try is logged as failing after 15.0 to 19.9 seconds, so it is abandoned at a limit
  // in that range and not left to hang.
  EXPECT_TRUE(std::regex_search(got[2], std::regex(R"(失败 \(1[5-9]\.\ds\): )"))) << got[2];
}

TEST(HttpGetDirectTest, NoMirrorsNoLogAndStatusErrors) {
  FakeServices fakes;
  fakes.serve("api.modrinth.com", "/v2/project/abc/version", "[]");
  fakes.fault("api.modrinth.com", Fault::NotFound, "/v2/missing");

  testing::internal::CaptureStdout();
  auto ok = httpGetDirect("https://api.modrinth.com/v2/project/abc/version");
  auto missing = httpGetDirect("https://api.modrinth.com/v2/missing");
  // The direct call logs nothing, whether it succeeds or fails.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  ASSERT_TRUE(ok.ok()) << ok.error().message();
  EXPECT_EQ(*ok, "[]");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "HTTP 404: https://api.modrinth.com/v2/missing");
  // Two calls give exactly two requests, so a 404 is not retried.
  EXPECT_EQ(fakes.requests().size(), 2u);
}

TEST(HttpDoTest, SendsMethodHeadersAndBodyAndReturnsTheAnswer) {
  FakeServices fakes;
  // The handler echoes the method, the Content-Type header, grant_type parsed from the form body
  // and the raw body, and answers with status 400.
  fakes.route("login.microsoftonline.com", "/consumers/oauth2/v2.0/token", [](const FakeRequest& r) {
    FakeResponse resp;
    resp.status = 400;
    resp.body = r.method + "|" + r.header("Content-Type") + "|" + r.param("grant_type") + "|" + r.body;
    resp.headers = {{"X-Echo", r.header("X-Test")}};
    return resp;
  });
  HttpRequest req;
  req.method = "POST";
  req.url = "https://login.microsoftonline.com/consumers/oauth2/v2.0/token";
  req.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"X-Test", "yes"}};
  req.body = "grant_type=device_code&code=a%2Bb";
  auto r = httpDo(req);
  ASSERT_TRUE(r.ok()) << r.error().message();
  // Unlike httpGetDirect, httpDo treats a 400 as a normal answer and returns it with its status.
  EXPECT_EQ(r->status, 400);
  // The body is sent unchanged: %2B stays encoded.
  EXPECT_EQ(r->body, "POST|application/x-www-form-urlencoded|device_code|grant_type=device_code&code=a%2Bb");
  bool echoed = false;
  // Other headers may come back too, so the echo header is searched for rather than compared by
  // position.
  for (const auto& [k, v] : r->headers) echoed |= (k == "X-Echo" && v == "yes");
  EXPECT_TRUE(echoed);
}

TEST(HttpDoTest, FollowsRedirects) {
  FakeServices fakes;
  fakes.route("meta.fabricmc.net", "/old", [](const FakeRequest&) {
    // The fields are the status, the body, the content type and the headers, so this is an
    // empty-bodied 302 pointing to another host.
    return FakeResponse{302, "", "text/plain", {{"Location", "https://maven.fabricmc.net/new"}}};
  });
  fakes.serve("maven.fabricmc.net", "/new", "moved here");
  auto r = httpGetDirect("https://meta.fabricmc.net/old");
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(*r, "moved here");
}

TEST(HttpClientTest, CertificatesAreCheckedAgainstTrustedCAs) {
  FakeServices fakes;
  fakes.serve("api.modrinth.com", "/v2/x", "secret");
  std::string ca = fakes.env()["JEV_CA_FILE"];
  // Without the variable the test CA is unknown, so the TLS check fails before any request reaches
  // the fake, and the count below stays 0.
  unsetenv("JEV_CA_FILE");  // the test CA is then unknown
  auto r = httpGetDirect("https://api.modrinth.com/v2/x");
  // Restored before the assertions, so a failing ASSERT cannot leave the variable unset for later
  // tests.
  setenv("JEV_CA_FILE", ca.c_str(), 1);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(fakes.count("api.modrinth.com", "/v2/x"), 0);
  // The same URL succeeds once the CA is back, so the first failure came only from the certificate
  // check.
  auto again = httpGetDirect("https://api.modrinth.com/v2/x");
  EXPECT_TRUE(again.ok());
}

TEST(HttpClientTest, ManyThreadsShareTheClientsSafely) {
  FakeServices fakes;
  fakes.serve("api.modrinth.com", "/v2/x", std::string(5000, 'a'));
  std::atomic<int> good{0};
  std::vector<std::thread> ts;
  for (int t = 0; t < 16; t++) {
    ts.emplace_back([&] {
      for (int i = 0; i < 20; i++) {
        auto r = httpGetDirect("https://api.modrinth.com/v2/x");
        if (r.ok() && r->size() == 5000) good++;
      }
    });
  }
  for (auto& t : ts) t.join();
  // 16 threads each make 20 calls, which gives 320 full 5000-byte bodies.
  EXPECT_EQ(good.load(), 320);
}

// A tinyproxy on a free loopback port, stopped with the object.
class Tinyproxy {
 public:
  Tinyproxy() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    ::close(fd);
    logFile = dir / "tinyproxy.log";
    std::string conf = dir / "tinyproxy.conf";
    test::spit(conf, "Port " + std::to_string(port) +
                         "\nListen 127.0.0.1\nTimeout 60\nAllow 127.0.0.1\nLogLevel Info\nMaxClients 64\n"
                         "LogFile \"" +
                         logFile + "\"\n");
    pid = fork();
    if (pid == 0) {
      // The child replaces itself with the proxy in the foreground (-d); if exec fails, _exit
      // leaves without running the parent's destructors or test code.
      execlp("tinyproxy", "tinyproxy", "-d", "-c", conf.c_str(), (char*)nullptr);
      _exit(127);
    }
    // Ready once it accepts connections.
    for (int i = 0; i < 200; i++) {
      int s = ::socket(AF_INET, SOCK_STREAM, 0);
      bool up = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      ::close(s);
      if (up) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // SIGTERM stops the proxy and waitpid reaps it; the members, dir among them, are destroyed only
  // after this body runs.
  ~Tinyproxy() {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
  // Holds the proxy's config and log files.
  test::TempDir dir;
  std::string logFile;
  int port = 0;
  pid_t pid = -1;
};

TEST(HttpClientTest, ProxyFromTheEnvironmentIsUsed) {
  FakeServices fakes;
  fakes.serve("api.modrinth.com", "/v2/x", "through the proxy");
  Tinyproxy proxy;
  std::string proxyURL = "http://127.0.0.1:" + std::to_string(proxy.port);
  setenv("HTTPS_PROXY", proxyURL.c_str(), 1);
  // Both spellings of NO_PROXY are cleared so that no exclusion can bypass the proxy.
  unsetenv("NO_PROXY");
  unsetenv("no_proxy");
  auto r = httpGetDirect("https://api.modrinth.com/v2/x");
  // A proxy that is down must make the request fail: the proxy is really in the path.
  setenv("HTTPS_PROXY", "http://127.0.0.1:1", 1);
  auto viaDeadProxy = httpGetDirect("https://api.modrinth.com/v2/x");
  // Cleared before the assertions, so a failure cannot leave later tests going through the proxy.
  unsetenv("HTTPS_PROXY");

  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(*r, "through the proxy");
  // A CONNECT entry in the proxy's log shows the HTTPS request was tunnelled through it.
  EXPECT_NE(test::slurp(proxy.logFile).find("CONNECT"), std::string::npos) << test::slurp(proxy.logFile);
  EXPECT_FALSE(viaDeadProxy.ok());
}

}  // namespace
}  // namespace jev
