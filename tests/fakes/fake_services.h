// Fake remote services for tests: one in-process HTTPS server on an
// ephemeral 127.0.0.1 port that answers for every upstream host and the three
// mirrors, told apart by the Host header.
//
//   FakeServices fakes;               // starts; sets JEV_CONNECT_TO and JEV_CA_FILE
//   fakes.serve("piston-meta.mojang.com", "/mc/game/version_manifest_v2.json", bytes);
//   fakes.route("api.modrinth.com", "/v2/search", [](const FakeRequest& r) {
//     return FakeResponse{200, R"({"hits":[]})"};
//   });
//   fakes.serveDir(root);             // https://HOST/PATH -> root/HOST/PATH
//   fakes.fault("bmclapi2.bangbang93.com", Fault::NotFound);
//   ... code under test uses the real URLs ...
//   fakes.count("piston-meta.mojang.com", "/mc/game/version_manifest_v2.json");
//
// Answer order for a request: a fault set for its host (and path prefix),
// then routes (the latest added first), then files given to serve(), then
// serveDir's tree, else 404. Faults also apply to routed answers.
//
// TLS: a CA and a server certificate naming every host are made with the
// openssl command at start; the CA is the file caFile(). The environment
// (JEV_CONNECT_TO mapping each host:443 to the server, JEV_CA_FILE) is set
// for the process while the object lives and restored afterwards; env()
// gives the same values for a child process.
//
// Static answers (serve, serveDir) honour single byte ranges ("206") and
// advertise "Accept-Ranges: bytes" and the length on HEAD.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace jev::test {

// Every host a fake answers for unless more are asked for.
const std::vector<std::string>& fakeHosts();
// The host name of mirror `i` (MirrorHosts[i] without "https://").
std::string mirrorHost(size_t i);

struct FakeRequest {
  std::string host;    // without port
  std::string method;  // "GET", "HEAD", "POST", ...
  std::string path;    // without query
  std::string query;   // raw, without "?"
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string peer;  // the client's address and port: one per connection

  // First header of that name (case-insensitive), or "".
  std::string header(const std::string& name) const;
  // A decoded query or form (application/x-www-form-urlencoded body) parameter, or "".
  std::string param(const std::string& name) const;
};

struct FakeResponse {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
};

using FakeHandler = std::function<FakeResponse(const FakeRequest&)>;

enum class Fault {
  None,
  Refuse,          // connections to the host are refused (mapped to a closed port)
  NotFound,        // 404
  ServerError,     // 500
  BadGateway,      // 502
  Stall,           // no answer until the fakes stop (or stallSeconds pass)
  CutShort,        // announces the full length, sends half the body, drops the connection
  IgnoreRange,     // no "Accept-Ranges: bytes"; a Range request gets 200 and the whole body
  RangeAs200,      // advertises ranges but answers a Range request with 200 and the whole body
  WrongBytes,      // same length, different bytes
  NoLength,        // no Content-Length (chunked), on HEAD and GET
  HeadNotAllowed,  // HEAD gets 405; GET is normal
  StallBody,       // announces the full length, sends half the body, then nothing until the fakes stop
  Unavailable,     // 503 with a web server's HTML error page, as a service under maintenance answers
};

class FakeServices {
 public:
  struct Options {
    std::vector<std::string> extraHosts;  // more names for the certificate and JEV_CONNECT_TO
    bool setEnv = true;                   // set JEV_CONNECT_TO / JEV_CA_FILE in this process
    int port = 0;                         // 0: ephemeral
  };

  FakeServices();
  explicit FakeServices(Options opts);
  ~FakeServices();
  FakeServices(const FakeServices&) = delete;
  FakeServices& operator=(const FakeServices&) = delete;

  int port() const;
  const std::string& caFile() const;
  // Environment for code under test: {"JEV_CONNECT_TO", ...}, {"JEV_CA_FILE", ...}.
  std::map<std::string, std::string> env() const;
  const std::vector<std::string>& hosts() const;

  // Fixed bytes for one host and path (replaces an earlier one).
  void serve(const std::string& host, const std::string& path, std::string bytes,
             const std::string& contentType = "application/octet-stream");
  // A dynamic answer for paths of `host` fully matching `pathRegex` ("*" host: any host).
  void route(const std::string& host, const std::string& pathRegex, FakeHandler handler);
  // https://HOST/PATH answered from rootDir/HOST/PATH.
  void serveDir(const std::string& rootDir);

  // Makes `host` fail with `fault` for paths starting with `pathPrefix`, for the
  // next `times` requests (-1: until cleared). Fault::None clears that entry.
  void fault(const std::string& host, Fault fault, const std::string& pathPrefix = "", int times = -1);
  void clearFaults();
  // How long Stall holds a request at most (default 120 s; the fakes' end releases it).
  void setStallSeconds(double seconds);

  // Every request so far, in arrival order.
  std::vector<FakeRequest> requests() const;
  // Requests for host + path (any method when `method` is empty).
  int count(const std::string& host, const std::string& path, const std::string& method = "") const;
  void clearLog();
  // Body bytes sent so far, over every answer.
  int64_t bodyBytesSent() const;
  // Connections that carried a request so far.
  int connections() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace jev::test
