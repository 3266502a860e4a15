// The metadata fetch's checks and retry round, the no-data limit of file
// transfers and the refusal of redirects from https to plain http.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "core/download.h"
#include "core/http.h"
#include "core/maven_sha1.h"
#include "fakes/fake_services.h"
#include "support/net_helpers.h"
#include "support/scoped_env.h"
#include "support/test_host.h"

namespace jev {
namespace {

using test::FakeRequest;
using test::FakeResponse;
using test::FakeServices;
using test::Fault;
using test::mirrorHost;
using test::sha1Hex;

// Every candidate is asked for this same path: the mirrors under their own hosts and the upstream
// under the host in kVersionURL, which is the only URL httpGet is given.
const std::string kVersionPath = "/v1/packages/abc/1.20.1.json";
const std::string kVersionURL = "https://piston-meta.mojang.com" + kVersionPath;

// Counts occurrences that do not overlap, because the search resumes at i + part.size() after each
// hit; "aaaa" with "aa" gives 2, not 3.
int countOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t i = text.find(part); i != std::string::npos; i = text.find(part, i + part.size())) ++n;
  return n;
}

// Runs `fetch` with standard output captured; returns what it logged.
template <class F>
std::string logged(F fetch) {
  // Capture has to begin before `fetch` runs, because the retry and failure notes go to standard
  // output; GetCapturedStdout ends the capture and returns the text.
  testing::internal::CaptureStdout();
  fetch();
  return testing::internal::GetCapturedStdout();
}

// Mirror 0 is asked first and serves bytes whose SHA-1 does not match. With the expected SHA-1
// given, that reply counts as a failed candidate: a failure note is logged and the fetch moves on
// to mirror 1.
TEST(HttpGetChecks, WrongBodiesAreFailedCandidates) {
  FakeServices fakes;
  const std::string good = R"({"id":"1.20.1"})";
  for (int i = 0; i < 3; i++) fakes.serve(mirrorHost(i), kVersionPath, good);
  fakes.serve("piston-meta.mojang.com", kVersionPath, good);
  fakes.fault(mirrorHost(0), Fault::WrongBytes);
  // Starts as an error, so if the lambda never assigns, the assertion fails with "not run" and not
  // with an empty value.
  Result<std::string> r = Error("not run");
  std::string log = logged([&] { r = httpGet(kVersionURL, sha1Hex(good)); });
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(*r, good);
  EXPECT_NE(log.find("校验失败"), std::string::npos) << log;
  // Exactly one request to mirror 1 shows the fetch stopped at the first body that matched.
  EXPECT_EQ(fakes.count(mirrorHost(1), kVersionPath), 1);

  // Without a SHA-1 the first answer is taken, as before.
  Result<std::string> unchecked = Error("not run");
  // Mirror 0's wrong-bytes fault is still active, so the unchecked fetch returns its body, which
  // differs from `good`.
  logged([&] { unchecked = httpGet(kVersionURL); });
  ASSERT_TRUE(unchecked.ok());
  EXPECT_NE(*unchecked, good);

  // No candidate right: the upstream's verification error.
  fakes.clearFaults();
  fakes.serve("piston-meta.mojang.com", kVersionPath, "{}");
  for (int i = 0; i < 3; i++) fakes.fault(mirrorHost(i), Fault::NotFound);
  Result<std::string> none = Error("not run");
  logged([&] { none = httpGet(kVersionURL, sha1Hex(good)); });
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().message(), "SHA1 校验失败: " + kVersionURL);
}

// One byte over kMaxDocumentBytes. Mirror 0 announces its length and is refused before its body is
// read. Mirror 1 sends no length, so it is refused only once the bytes read pass the limit. Both
// are logged as too large, and mirror 2's 1000 bytes are returned.
TEST(HttpGetChecks, DocumentsOver64MBAreRefused) {
  FakeServices fakes;
  const std::string big(static_cast<size_t>(kMaxDocumentBytes) + 1, ' ');
  fakes.serve(mirrorHost(0), kVersionPath, big);  // refused by its announced length
  fakes.serve(mirrorHost(1), kVersionPath, big);  // refused while reading
  fakes.fault(mirrorHost(1), Fault::NoLength);
  fakes.serve(mirrorHost(2), kVersionPath, std::string(1000, ' '));
  Result<std::string> r = Error("not run");
  std::string log = logged([&] { r = httpGet(kVersionURL); });
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(r->size(), 1000u);
  EXPECT_EQ(countOf(log, "回复过大"), 2) << log;

  // Mirrors 0 and 1 are still too large and mirror 2 now answers 404, so the last candidate, the
  // upstream, decides the error. Its message names the URL and the 64 MB limit.
  fakes.fault(mirrorHost(2), Fault::NotFound);
  fakes.serve("piston-meta.mojang.com", kVersionPath, big);
  Result<std::string> refused = Error("not run");
  logged([&] { refused = httpGet(kVersionURL); });
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), kVersionURL + ": 回复过大（超过 64 MB）");
}

// Every reply read into memory has a limit fitting its kind: a digest file
// of 70 KB is no digest, and an API answer over its limit is refused, announced
// or not, instead of growing without end.
TEST(ReplyLimits, EachKindOfReplyHasItsLimit) {
  // With every mirror at 404, the digest can only come from the upstream's ".sha1" path. Its 70
  // KiB body is far over the 4 KB limit that the error names.
  FakeServices fakes;
  for (int i = 0; i < 3; ++i) fakes.fault(mirrorHost(i), Fault::NotFound);
  fakes.serve("piston-meta.mojang.com", kVersionPath + ".sha1", std::string(70 * 1024, 'a'));
  Result<std::string> digest = Error("not run");
  logged([&] { digest = fetchPublishedSHA1(kVersionURL); });
  ASSERT_FALSE(digest.ok());
  EXPECT_NE(digest.error().message().find("回复过大（超过 4 KB）"), std::string::npos) << digest.error().message();

  // The same 3000-byte reply is refused at a 2048 limit and accepted at a 3000 limit, so a reply
  // exactly at the limit passes. The first pass sends an announced length. The NoLength fault is
  // added only on the second pass and is never cleared, so the order of {true, false} matters.
  fakes.serve("api.modrinth.com", "/v2/project/x/version", std::string(3000, ' '));
  for (bool announced : {true, false}) {
    if (!announced) fakes.fault("api.modrinth.com", Fault::NoLength);
    Result<std::string> r = httpGetDirect("https://api.modrinth.com/v2/project/x/version", 2048);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "回复过大（超过 2 KB）");
    EXPECT_TRUE(httpGetDirect("https://api.modrinth.com/v2/project/x/version", 3000).ok());
  }
}

// One short outage of every candidate is ridden out by a second round; a
// plain 404 everywhere is not worth one.
TEST(HttpGetChecks, ARoundOfPassingFailuresIsTriedAgain) {
  // Each of the four candidates fails exactly once with a 500, so round 1 fails everywhere and
  // round 2 succeeds at the upstream. The log must show round 2 of 3.
  FakeServices fakes;
  fakes.serve("piston-meta.mojang.com", kVersionPath, "{}");
  fakes.fault("piston-meta.mojang.com", Fault::ServerError, kVersionPath, 1);
  for (int i = 0; i < 3; i++) fakes.fault(mirrorHost(i), Fault::ServerError, kVersionPath, 1);
  Result<std::string> r = Error("not run");
  std::string log = logged([&] { r = httpGet(kVersionURL); });
  ASSERT_TRUE(r.ok()) << r.error().message() << log;
  EXPECT_EQ(*r, "{}");
  EXPECT_NE(log.find("（第 2/3 轮）"), std::string::npos) << log;
  EXPECT_EQ(fakes.count("piston-meta.mojang.com", kVersionPath), 2);  // 500, then 200
  EXPECT_EQ(fakes.count(mirrorHost(0), kVersionPath), 2);             // 500, then 404 (it has no copy)

  // clearLog resets the request record. A path no candidate has fails after one round: four
  // requests, meaning three mirrors plus the upstream, with no retry for 404s.
  fakes.clearLog();
  Result<std::string> missing = Error("not run");
  logged([&] { missing = httpGet("https://piston-meta.mojang.com/nothing.json"); });
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(fakes.requests().size(), 4u);

  fakes.clearLog();
  // This URL yields a single candidate. A bad gateway counts as a passing failure, so the fetch
  // makes three rounds of one request each.
  fakes.fault("maven.neoforged.net", Fault::BadGateway);
  Result<std::string> down = Error("not run");
  log = logged([&] { down = httpGet("https://maven.neoforged.net/api/maven/versions/releases/x"); });
  ASSERT_FALSE(down.ok());
  EXPECT_EQ(fakes.requests().size(), 3u) << log;  // three rounds of one candidate
}

// A plain HTTP server on 127.0.0.1 answering every request with `body`.
class PlainServer {
 public:
  // The zeroed address asks the kernel for a free port, and getsockname reads back the one it
  // chose. The accept loop ends only when accept fails, which the destructor causes.
  explicit PlainServer(std::string body) : body_(std::move(body)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    listen(fd_, 8);
    thread_ = std::thread([this] {
      for (;;) {
        int c = accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        // Atomic, because the count is raised on the server thread and read by the test thread
        // through requests().
        ++requests_;
        std::string req;
        char buf[4096];
        // Reads only until the blank line that ends the headers, or until the client stops
        // sending. Any request body is ignored.
        while (req.find("\r\n\r\n") == std::string::npos) {
          ssize_t n = read(c, buf, sizeof buf);
          if (n <= 0) break;
          req.append(buf, static_cast<size_t>(n));
        }
        // Despite its name, `head` holds what is sent after the headers: the whole body, or
        // nothing when the request starts with HEAD. Content-Length always gives the full body
        // size, as a HEAD reply should.
        std::string head = req.rfind("HEAD", 0) == 0 ? "" : body_;
        std::string resp = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body_.size()) +
                           "\r\nConnection: close\r\n\r\n" + head;
        (void)!write(c, resp.data(), resp.size());
        close(c);
      }
    });
  }
  ~PlainServer() {
    // shutdown wakes the thread blocked in accept, so accept returns an error and the loop exits.
    // Only after that can join return.
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int requests() const { return requests_; }

 private:
  std::string body_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<int> requests_{0};
  std::thread thread_;
};

// Every path under /data/ on the CDN host answers with a 302 to the plain local server. A document
// fetch and a download without a SHA-1 must both refuse that redirect before any byte is
// requested, which is why plain.requests() stays 0 and no file is left behind. A download with a
// known SHA-1 follows the redirect, and its content is then checked against that SHA-1.
TEST(Redirects, HttpsToPlainHttpOnlyForFilesWithAKnownSHA1) {
  FakeServices fakes;
  const std::string content = "mod bytes";
  PlainServer plain(content);
  fakes.route("cdn.modrinth.com", "/data/.*", [&](const FakeRequest&) {
    return FakeResponse{302, "", "text/plain", {{"Location", plain.url("/mod.jar")}}};
  });
  test::TempDir dir;

  Result<std::string> doc = httpGetDirect("https://cdn.modrinth.com/data/doc.json");
  ASSERT_FALSE(doc.ok());
  EXPECT_NE(doc.error().message().find("拒绝从 https 重定向到 http"), std::string::npos) << doc.error().message();

  Downloader dl = NewDownloader();
  // A no-op pause, so the downloader's retries do not sleep during the test.
  dl.Pause = [](std::chrono::milliseconds) {};
  Status unchecked = dl.Download("https://cdn.modrinth.com/data/a.jar", dir / "a.jar", "");
  ASSERT_FALSE(unchecked.ok());
  EXPECT_NE(unchecked.error().message().find("拒绝从 https 重定向到 http"), std::string::npos)
      << unchecked.error().message();
  EXPECT_FALSE(std::filesystem::exists(dir / "a.jar"));
  EXPECT_EQ(plain.requests(), 0);

  Status checked = dl.Download("https://cdn.modrinth.com/data/b.jar", dir / "b.jar", sha1Hex(content));
  ASSERT_TRUE(checked.ok()) << checked.error().message();
  EXPECT_EQ(test::slurp(dir / "b.jar"), content);
}

// The body stalls for 3 s while the no-data limit is 500 ms, so every attempt times out. The
// message shows the limit as 0.5 seconds. Three GETs are made, one per attempt, and no partial
// file remains.
TEST(NoDataLimit, AStalledBodyFailsEachAttemptThenTheFile) {
  FakeServices fakes;
  fakes.setStallSeconds(3);
  test::ScopedEnv limit("JEV_NO_DATA_MS", "500");
  const std::string content(200000, 'z');
  fakes.serve("cdn.modrinth.com", "/data/big.jar", content);
  fakes.fault("cdn.modrinth.com", Fault::StallBody, "/data/big.jar");
  test::TempDir dir;
  Downloader dl = NewDownloader();
  dl.Pause = [](std::chrono::milliseconds) {};
  Status stalled = dl.Download("https://cdn.modrinth.com/data/big.jar", dir / "big.jar", sha1Hex(content));
  ASSERT_FALSE(stalled.ok());
  EXPECT_NE(stalled.error().message().find("超过 0.5 秒未收到数据"), std::string::npos) << stalled.error().message();
  EXPECT_EQ(fakes.count("cdn.modrinth.com", "/data/big.jar", "GET"), 3);
  EXPECT_FALSE(std::filesystem::exists(dir / "big.jar"));

  // With the stall removed, the same Downloader succeeds, so the failed attempts leave no state
  // that blocks a later download.
  fakes.clearFaults();
  Status s = dl.Download("https://cdn.modrinth.com/data/big.jar", dir / "big.jar", sha1Hex(content));
  ASSERT_TRUE(s.ok()) << s.error().message();
  EXPECT_EQ(test::slurp(dir / "big.jar"), content);
}

}  // namespace
}  // namespace jev
