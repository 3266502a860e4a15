/*
 * A loopback HTTPS server that answers for many real host names at once. It makes a test CA and
 * certificate for the host list, listens on one port, and, when Options.setEnv is on, sets
 * JEV_CONNECT_TO and JEV_CA_FILE so the program under test sends every host there and trusts the
 * CA. Each request is logged, checked against injected faults, then answered by the newest
 * matching route, else by bytes registered with serve(), else by a file under the serveDir() root,
 * else 404. All shared state sits in Impl behind one mutex; the destructor wakes stalled handlers,
 * drops kept-alive connections and restores the environment.
 */
#include "fakes/fake_services.h"

#include <httplib.h>
#ifndef _WIN32
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

#include "base/text.h"
#include "core/mirror.h"
#include "fakes/test_certs.h"
#include "platform/file.h"
#include "support/scoped_env.h"

namespace jev::test {

const std::vector<std::string>& fakeHosts() {
  static const std::vector<std::string> hosts = [] {
    std::vector<std::string> h = {
        // the game's services
        "piston-meta.mojang.com", "launchermeta.mojang.com", "piston-data.mojang.com", "launcher.mojang.com",
        "resources.download.minecraft.net", "libraries.minecraft.net",
        // Maven Central
        "repo1.maven.org",
        // loaders
        "maven.minecraftforge.net", "files.minecraftforge.net", "maven.fabricmc.net", "meta.fabricmc.net",
        "maven.neoforged.net", "meta.quiltmc.org", "maven.quiltmc.org",
        // sign-in and profile
        "login.microsoftonline.com", "user.auth.xboxlive.com", "xsts.auth.xboxlive.com", "api.minecraftservices.com",
        // community
        "api.modrinth.com", "cdn.modrinth.com", "mod.mcimirror.top", "edge.forgecdn.net", "mediafilez.forgecdn.net",
        // avatars
        "mc-heads.net", "crafatar.com", "minotar.net"};
    for (const auto& m : MirrorHosts) h.push_back(m.substr(m.find("://") + 3));
    return h;
  }();
  return hosts;
}

std::string mirrorHost(size_t i) { return MirrorHosts[i].substr(std::string("https://").size()); }

namespace {

// '+' becomes a space and "%XX" is decoded only when two hex digits follow; any other '%' is kept
// as is, so "a%2Fb+c" gives "a/b c" and "50%" stays "50%".
std::string urlDecode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == '+') {
      out.push_back(' ');
    } else if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Walks the '&'-separated pairs and returns the decoded value of the first pair whose decoded key
// matches; a key without '=' and a missing key both give "", so the two cannot be told apart.
std::string findParam(const std::string& encoded, const std::string& name) {
  size_t pos = 0;
  while (pos <= encoded.size()) {
    size_t amp = encoded.find('&', pos);
    if (amp == std::string::npos) amp = encoded.size();
    std::string pair = encoded.substr(pos, amp - pos);
    size_t eq = pair.find('=');
    std::string k = urlDecode(pair.substr(0, eq));
    if (k == name) return eq == std::string::npos ? "" : urlDecode(pair.substr(eq + 1));
    pos = amp + 1;
  }
  return "";
}

void closeSocket(intptr_t fd) {
#ifdef _WIN32
  ::closesocket(static_cast<SOCKET>(fd));
#else
  ::close(static_cast<int>(fd));
#endif
}

// A port on which nothing listens while the socket is held.
int closedPort(intptr_t& fdOut) {
  // The socket is bound but never listened on, so the port the OS picks refuses connections for as
  // long as the socket stays open; hosts under a Refuse fault are pointed at it.
  auto fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  fdOut = fd;
  return ntohs(a.sin_port);
}

// Bytes a static answer is made of: in memory or in a file.
struct Source {
  int64_t size = 0;
  std::shared_ptr<const std::string> bytes;  // or
  std::string file;

  // The in-memory path copies a slice; the file path reopens the file on each call and reports
  // false on a short read.
  bool read(int64_t off, int64_t len, std::string& out) const {
    if (bytes) {
      out.assign(*bytes, static_cast<size_t>(off), static_cast<size_t>(len));
      return true;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    in.seekg(off);
    out.resize(static_cast<size_t>(len));
    in.read(out.data(), len);
    return in.gcount() == len;
  }
};

// times counts the requests still to be faulted: takeFault skips an entry at 0, and a negative
// count is never decremented, so it lasts until removed.
struct FaultEntry {
  std::string host, prefix;
  Fault fault;
  int times;
};

// A host of "*" matches requests for any host.
struct Route {
  std::string host;
  std::regex path;
  FakeHandler handler;
};

}  // namespace

// Header names are compared case-insensitively; the first match wins, and a missing header gives
// "".
std::string FakeRequest::header(const std::string& name) const {
  std::string want = lowerASCII(name);
  for (const auto& [k, v] : headers) {
    if (lowerASCII(k) == want) return v;
  }
  return "";
}

// The body is searched only when the query gives nothing and the Content-Type starts with the
// form-urlencoded type.
std::string FakeRequest::param(const std::string& name) const {
  std::string v = findParam(query, name);
  if (v.empty() && lowerASCII(header("Content-Type")).find("application/x-www-form-urlencoded") == 0) {
    v = findParam(body, name);
  }
  return v;
}

struct FakeServices::Impl {
  Options opts;
  std::vector<std::string> hosts;
  std::string dir, caFile, certFile, keyFile;
  std::unique_ptr<httplib::SSLServer> svr;
  std::thread thread;
  int port = 0;
  // Kept open for the server's lifetime so closedPortNum keeps refusing connections; closed in the
  // destructor.
  intptr_t closedFd = -1;
  int closedPortNum = 0;

  mutable std::mutex mu;
  std::condition_variable stopCv;
  bool stopping = false;
  // Upper bound on the Stall and StallBody waits; setting stopping ends them early.
  double stallSeconds = 120;
  std::vector<FakeRequest> log;
  // Atomic because content providers add to it on worker threads without taking mu.
  std::atomic<int64_t> bodyBytes{0};
  std::vector<Route> routes;
  // The key is host and path joined with nothing between them, e.g. "cdn.modrinth.com" +
  // "/data/a.jar".
  std::map<std::string, std::pair<Source, std::string>> served;  // host+path -> bytes, type
  std::string rootDir;
  std::vector<FaultEntry> faults;
  // JEV_CONNECT_TO and JEV_CA_FILE as they were before construction, nullopt for unset, restored
  // by the destructor.
  std::map<std::string, std::optional<std::string>> savedEnv;

  // The temporary directory holds the CA, certificate and key and is removed in the destructor.
  void makeCerts() {
    auto made = platform::makeTempDir("jev-fakes-");
    if (!made) throw std::runtime_error("fakes: " + made.error().message());
    dir = *made;
    TestCertFiles files = makeTestCerts(dir, hosts);
    caFile = files.caFile;
    certFile = files.certFile;
    keyFile = files.keyFile;
  }

  std::string connectTo() const {
    std::string v;
    for (const auto& h : hosts) {
      bool refused = false;
      for (const auto& f : faults) {
        if (f.host == h && f.fault == Fault::Refuse && f.times != 0) refused = true;
      }
      if (!v.empty()) v += ",";
      v += h + ":443:127.0.0.1:" + std::to_string(refused ? closedPortNum : port);
    }
    return v;
  }

  // The lock is held only while the string is built. Refuse faults act through this mapping, so
  // every fault change calls it again.
  void applyEnv() {
    if (!opts.setEnv) return;
    std::string ct;
    {
      std::lock_guard lock(mu);
      ct = connectTo();
    }
    setEnv("JEV_CONNECT_TO", ct);
    setEnv("JEV_CA_FILE", caFile);
  }

  // The fault for this request, counting it down.
  Fault takeFault(const std::string& host, const std::string& path) {
    std::lock_guard lock(mu);
    for (auto it = faults.rbegin(); it != faults.rend(); ++it) {
      if (it->host != host || it->times == 0 || path.rfind(it->prefix, 0) != 0) continue;
      if (it->times > 0) it->times--;
      return it->fault;
    }
    return Fault::None;
  }

  // Ends the server's side of every open connection, so that workers waiting
  // for a kept-alive client's next request finish at once.
  void dropConnections() const {
#ifndef _WIN32
    DIR* d = ::opendir("/proc/self/fd");
    if (!d) return;
    while (dirent* e = ::readdir(d)) {
      int fd = std::atoi(e->d_name);
      if (fd <= 2 || fd == ::dirfd(d)) continue;
      sockaddr_in local{}, peer{};
      socklen_t len = sizeof local, plen = sizeof peer;
      if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0) continue;
      if (local.sin_family != AF_INET || ntohs(local.sin_port) != port) continue;
      if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &plen) != 0) continue;  // the listener
      ::shutdown(fd, SHUT_RDWR);
    }
    ::closedir(d);
#endif  // Windows: the workers notice the stopped server within their poll interval
  }

  void handle(const httplib::Request& hreq, httplib::Response& res);
  // The predicate makes the wait end once stopping is set and keeps spurious wakeups from ending
  // it early.
  void stallUntilStopped() {
    std::unique_lock lock(mu);
    stopCv.wait_for(lock, std::chrono::duration<double>(stallSeconds), [&] { return stopping; });
  }
  void answerStatic(const httplib::Request& hreq, httplib::Response& res, const Source& src, const std::string& type,
                    Fault f);
  void answerDynamic(const httplib::Request& hreq, httplib::Response& res, FakeResponse r, Fault f);
};

namespace {

// Writes `src` bytes [from, from+len) through a content provider, damaged as `f` says.
// `stall` holds a StallBody answer after its first half.
// Counts what it sends in `sent`.
void provide(httplib::Response& res, const Source& src, int64_t from, int64_t len, const std::string& type, Fault f,
             const std::function<void()>& stall, std::atomic<int64_t>& sent) {
  // CutShort and StallBody send only the first half; with len 1000 the client gets 500 bytes
  // against a declared length of 1000, then the connection drops (after the stall, for StallBody).
  int64_t limit = f == Fault::CutShort || f == Fault::StallBody ? len / 2 : len;
  // src is captured by value, so its shared bytes live as long as the provider; sent refers to
  // Impl's counter.
  auto body = [src, from, limit, f, stall, &sent](size_t offset, httplib::DataSink& sink) -> bool {
    if (static_cast<int64_t>(offset) >= limit) {
      if (f == Fault::StallBody) stall();
      if (f == Fault::CutShort || f == Fault::StallBody) return false;  // drop the connection mid-body
      if (f == Fault::NoLength) sink.done();
      return true;
    }
    // Reads and sends at most 64 KiB per call.
    int64_t n = std::min<int64_t>(64 * 1024, limit - static_cast<int64_t>(offset));
    std::string piece;
    if (!src.read(from + static_cast<int64_t>(offset), n, piece)) return false;
    // Each byte is XORed with a fixed mask, so the length stays right while the content differs.
    if (f == Fault::WrongBytes) {
      for (auto& c : piece) c = static_cast<char>(c ^ 0x5a);
    }
    if (!sink.write(piece.data(), piece.size())) return false;
    sent += static_cast<int64_t>(piece.size());
    return true;
  };
  // NoLength sends chunked with no Content-Length and ends with sink.done(); otherwise the
  // declared length is len.
  if (f == Fault::NoLength) {
    res.set_chunked_content_provider(type, [body](size_t off, httplib::DataSink& sink) { return body(off, sink); });
  } else {
    res.set_content_provider(static_cast<size_t>(len), type,
                             [body](size_t off, size_t, httplib::DataSink& sink) { return body(off, sink); });
  }
}

}  // namespace

void FakeServices::Impl::answerStatic(const httplib::Request& hreq, httplib::Response& res, const Source& src,
                                      const std::string& type, Fault f) {
  // IgnoreRange advertises "none" and ignores Range; RangeAs200 advertises "bytes" but still
  // answers 200 with the whole body.
  bool rangesOffered = f != Fault::IgnoreRange;
  bool rangesHonoured = rangesOffered && f != Fault::RangeAs200;
  res.set_header("Accept-Ranges", rangesOffered ? "bytes" : "none");
  int64_t from = 0, len = src.size;
  std::string range = hreq.get_header_value("Range");
  if (rangesHonoured && !range.empty() && hreq.method != "HEAD") {
    // Three forms are tried in order: "bytes=a-b", "bytes=a-" and the suffix form "bytes=-n".
    // "bytes=100-" fills only a in the first scan, so it falls through to the second.
    long long a = -1, b = -1;
    bool ok = false;
    if (std::sscanf(range.c_str(), "bytes=%lld-%lld", &a, &b) == 2)
      ok = a >= 0 && a <= b;
    else if (std::sscanf(range.c_str(), "bytes=%lld-", &a) == 1 && a >= 0)
      ok = true, b = src.size - 1;
    else if (std::sscanf(range.c_str(), "bytes=-%lld", &b) == 1 && b > 0)
      ok = true, a = std::max<long long>(0, src.size - b), b = src.size - 1;
    if (!ok || a >= src.size) {
      res.status = 416;
      res.set_header("Content-Range", "bytes */" + std::to_string(src.size));
      return;
    }
    b = std::min<long long>(b, src.size - 1);
    from = a;
    len = b - a + 1;
    res.status = 206;
    res.set_header("Content-Range",
                   "bytes " + std::to_string(a) + "-" + std::to_string(b) + "/" + std::to_string(src.size));
  } else {
    res.status = 200;
  }
  provide(
      res, src, from, len, type, f, [this] { stallUntilStopped(); }, bodyBytes);
}

// Range-only faults do not apply to handler answers, so these are sent whole and counted unless
// the method is HEAD; faults that damage the body go through provide() from an in-memory Source.
void FakeServices::Impl::answerDynamic(const httplib::Request& hreq, httplib::Response& res, FakeResponse r, Fault f) {
  res.status = r.status;
  for (const auto& [k, v] : r.headers) res.set_header(k, v);
  if (f == Fault::None || f == Fault::IgnoreRange || f == Fault::RangeAs200) {
    if (hreq.method != "HEAD") bodyBytes += static_cast<int64_t>(r.body.size());
    res.set_content(r.body, r.contentType);
    return;
  }
  Source src;
  src.size = static_cast<int64_t>(r.body.size());
  src.bytes = std::make_shared<const std::string>(std::move(r.body));
  provide(
      res, src, 0, src.size, r.contentType, f, [this] { stallUntilStopped(); }, bodyBytes);
}

void FakeServices::Impl::handle(const httplib::Request& hreq, httplib::Response& res) {
  // Ranges are answered here, never by the server library.
  const_cast<httplib::Request&>(hreq).ranges.clear();

  FakeRequest req;
  req.method = hreq.method;
  req.path = hreq.path;
  std::string host = hreq.get_header_value("Host");
  // Drops a port from Host, so "api.modrinth.com:443" matches routes registered as
  // "api.modrinth.com".
  if (auto colon = host.rfind(':'); colon != std::string::npos) host = host.substr(0, colon);
  req.host = host;
  if (auto q = hreq.target.find('?'); q != std::string::npos) req.query = hreq.target.substr(q + 1);
  for (const auto& [k, v] : hreq.headers) req.headers.emplace_back(k, v);
  req.body = hreq.body;
  // connections() counts distinct values of this address and port pair.
  req.peer = hreq.remote_addr + ":" + std::to_string(hreq.remote_port);
  {
    std::lock_guard lock(mu);
    // Logged before faults are taken, so faulted requests are counted too.
    log.push_back(req);
  }

  Fault f = takeFault(host, req.path);
  switch (f) {
    case Fault::NotFound:
    case Fault::ServerError:
    case Fault::BadGateway:
    case Fault::Refuse: {
      // A Refuse fault only changes the connect mapping, so a request that still arrives here gets
      // a 503.
      int st = f == Fault::NotFound ? 404 : f == Fault::ServerError ? 500 : f == Fault::BadGateway ? 502 : 503;
      res.status = st;
      res.set_content("fault " + std::to_string(st), "text/plain");
      return;
    }
    case Fault::Unavailable:
      res.status = 503;
      res.set_content(
          "<!DOCTYPE html>\n<html><head><title>503 Service Temporarily Unavailable</title></head>\n"
          "<body><center><h1>503 Service Temporarily "
          "Unavailable</h1></center><hr><center>nginx</center></body></html>\n",
          "text/html");
      return;
    // wait_for releases mu while waiting, so other requests go on being handled during the stall.
    case Fault::Stall: {
      std::unique_lock lock(mu);
      stopCv.wait_for(lock, std::chrono::duration<double>(stallSeconds), [&] { return stopping; });
      res.status = 504;
      res.set_content("stalled", "text/plain");
      return;
    }
    // Only HEAD gets 405; other methods go on with no fault, so their bodies are left intact.
    case Fault::HeadNotAllowed:
      if (req.method == "HEAD") {
        res.status = 405;
        return;
      }
      f = Fault::None;
      break;
    default:
      break;
  }

  std::optional<FakeHandler> handler;
  std::optional<std::pair<Source, std::string>> fixed;
  std::string root;
  {
    std::lock_guard lock(mu);
    // The handler is copied out so it runs without mu held, and routes added later take precedence
    // over earlier ones for the same path.
    for (auto it = routes.rbegin(); it != routes.rend() && !handler; ++it) {
      if ((it->host == "*" || it->host == host) && std::regex_match(req.path, it->path)) handler = it->handler;
    }
    if (!handler) {
      if (auto it = served.find(host + req.path); it != served.end()) fixed = it->second;
    }
    root = rootDir;
  }
  if (handler) {
    FakeResponse r;
    try {
      // A handler that throws becomes a 500 whose body carries the exception's message.
      r = (*handler)(req);
    } catch (const std::exception& e) {
      r = FakeResponse{500, std::string("handler threw: ") + e.what(), "text/plain", {}};
    }
    answerDynamic(hreq, res, std::move(r), f);
    return;
  }
  // Files are looked up at root/host/path; paths containing ".." are not looked up, and only a
  // ".json" suffix gets a JSON content type.
  if (!fixed && !root.empty() && req.path.find("..") == std::string::npos) {
    std::string file = root + "/" + host + req.path;
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      Source src;
      src.size = st.st_size;
      src.file = file;
      std::string type =
          file.size() > 5 && file.substr(file.size() - 5) == ".json" ? "application/json" : "application/octet-stream";
      fixed = std::make_pair(src, type);
    }
  }
  if (fixed) {
    answerStatic(hreq, res, fixed->first, fixed->second, f);
    return;
  }
  res.status = 404;
  res.set_content("not found: " + host + req.path, "text/plain");
}

FakeServices::FakeServices() : FakeServices(Options{}) {}

// Certificates are made for the full host list, extra hosts included, before the TLS server loads
// them; the environment is saved before applyEnv overwrites it.
FakeServices::FakeServices(Options opts) : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.opts = opts;
  m.hosts = fakeHosts();
  for (const auto& h : opts.extraHosts) m.hosts.push_back(h);
  m.makeCerts();
  m.closedPortNum = closedPort(m.closedFd);
  m.svr = std::make_unique<httplib::SSLServer>(m.certFile.c_str(), m.keyFile.c_str());
  if (!m.svr->is_valid()) throw std::runtime_error("fakes: TLS server setup failed");
  // A large pool keeps stalled handlers, each holding a worker until it ends, from blocking other
  // requests.
  m.svr->new_task_queue = [] { return new httplib::ThreadPool(256); };
  m.svr->set_keep_alive_max_count(10000);
  m.svr->set_keep_alive_timeout(5);
  m.svr->set_tcp_nodelay(true);
  m.svr->set_payload_max_length(64 * 1024 * 1024);
  auto h = [&m](const httplib::Request& req, httplib::Response& res) { m.handle(req, res); };
  m.svr->Get(".*", h);
  // The library parses multipart bodies into parts; they are written back
  // into the body in arrival order so handlers see what was sent.
  m.svr->Post(".*", [&m](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
    httplib::Request full = req;
    if (!req.is_multipart_form_data()) {
      read([&full](const char* data, size_t n) {
        full.body.append(data, n);
        return true;
      });
      return m.handle(full, res);
    }
    std::vector<httplib::MultipartFormData> parts;
    read(
        [&parts](const httplib::MultipartFormData& part) {
          parts.push_back(part);
          return true;
        },
        [&parts](const char* data, size_t n) {
          // Body data belongs to the part whose header arrived last.
          parts.back().content.append(data, n);
          return true;
        });
    std::string type = req.get_header_value("Content-Type");
    // The boundary is everything after "boundary=" in the Content-Type header.
    std::string boundary = type.substr(type.find("boundary=") + 9);
    for (const auto& p : parts) {
      full.body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + p.name + "\"";
      if (!p.filename.empty()) full.body += "; filename=\"" + p.filename + "\"";
      if (!p.content_type.empty()) full.body += "\r\nContent-Type: " + p.content_type;
      full.body += "\r\n\r\n" + p.content + "\r\n";
    }
    full.body += "--" + boundary + "--\r\n";
    m.handle(full, res);
  });
  m.svr->Put(".*", h);
  m.svr->Patch(".*", h);
  m.svr->Delete(".*", h);
  m.svr->Options(".*", h);
  // A positive port in Options is used as given; otherwise the OS picks one.
  if (opts.port > 0) {
    if (!m.svr->bind_to_port("127.0.0.1", opts.port)) throw std::runtime_error("fakes: bind failed");
    m.port = opts.port;
  } else {
    m.port = m.svr->bind_to_any_port("127.0.0.1");
  }
  if (m.port <= 0) throw std::runtime_error("fakes: bind failed");
  m.thread = std::thread([&m] { m.svr->listen_after_bind(); });
  while (!m.svr->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (opts.setEnv) {
    for (const char* k : {"JEV_CONNECT_TO", "JEV_CA_FILE"}) {
      const char* v = std::getenv(k);
      m.savedEnv[k] = v ? std::optional<std::string>(v) : std::nullopt;
    }
  }
  m.applyEnv();
}

// stopping is set and waiters notified before stop(), so stalled handlers return and the listener
// thread can be joined; the environment is restored after the server has stopped.
FakeServices::~FakeServices() {
  Impl& m = *impl_;
  {
    std::lock_guard lock(m.mu);
    m.stopping = true;
  }
  m.stopCv.notify_all();
  m.svr->stop();
  m.dropConnections();
  if (m.thread.joinable()) m.thread.join();
  if (m.closedFd >= 0) closeSocket(m.closedFd);
  for (const auto& [k, v] : m.savedEnv) {
    if (v)
      setEnv(k.c_str(), *v);
    else
      unsetEnv(k.c_str());
  }
  (void)platform::removeTree(m.dir);
}

int FakeServices::port() const { return impl_->port; }
const std::string& FakeServices::caFile() const { return impl_->caFile; }
const std::vector<std::string>& FakeServices::hosts() const { return impl_->hosts; }

// The same values applyEnv sets, built under the lock, for use when Options.setEnv is off.
std::map<std::string, std::string> FakeServices::env() const {
  std::lock_guard lock(impl_->mu);
  return {{"JEV_CONNECT_TO", impl_->connectTo()}, {"JEV_CA_FILE", impl_->caFile}};
}

// A later call for the same host and path replaces the earlier bytes.
void FakeServices::serve(const std::string& host, const std::string& path, std::string bytes,
                         const std::string& contentType) {
  Source src;
  src.size = static_cast<int64_t>(bytes.size());
  src.bytes = std::make_shared<const std::string>(std::move(bytes));
  std::lock_guard lock(impl_->mu);
  impl_->served[host + path] = {src, contentType};
}

// Routes are only appended; handle() tries the newest first.
void FakeServices::route(const std::string& host, const std::string& pathRegex, FakeHandler handler) {
  std::lock_guard lock(impl_->mu);
  impl_->routes.push_back({host, std::regex(pathRegex), std::move(handler)});
}

// Only one root is kept; a later call replaces it.
void FakeServices::serveDir(const std::string& rootDir) {
  std::lock_guard lock(impl_->mu);
  impl_->rootDir = rootDir;
}

// Any entry with the same host and prefix is replaced; Fault::None only removes it. The
// environment is reapplied because Refuse changes the connect mapping.
void FakeServices::fault(const std::string& host, Fault f, const std::string& pathPrefix, int times) {
  {
    std::lock_guard lock(impl_->mu);
    auto& fs = impl_->faults;
    fs.erase(std::remove_if(fs.begin(), fs.end(),
                            [&](const FaultEntry& e) { return e.host == host && e.prefix == pathPrefix; }),
             fs.end());
    if (f != Fault::None) fs.push_back({host, pathPrefix, f, times});
  }
  impl_->applyEnv();
}

// Reapplying the environment points hosts that were refused back at the live port.
void FakeServices::clearFaults() {
  {
    std::lock_guard lock(impl_->mu);
    impl_->faults.clear();
  }
  impl_->applyEnv();
}

// Only waits that begin after the call use the new value.
void FakeServices::setStallSeconds(double seconds) {
  std::lock_guard lock(impl_->mu);
  impl_->stallSeconds = seconds;
}

std::vector<FakeRequest> FakeServices::requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->log;
}

// Host and path must match exactly, with the query left out of the path; an empty method counts
// every method.
int FakeServices::count(const std::string& host, const std::string& path, const std::string& method) const {
  std::lock_guard lock(impl_->mu);
  int n = 0;
  for (const auto& r : impl_->log) {
    if (r.host == host && r.path == path && (method.empty() || r.method == method)) n++;
  }
  return n;
}

void FakeServices::clearLog() {
  std::lock_guard lock(impl_->mu);
  impl_->log.clear();
}

int64_t FakeServices::bodyBytesSent() const { return impl_->bodyBytes.load(); }

// Counts distinct client address and port pairs among logged requests, so clearLog() resets it.
int FakeServices::connections() const {
  std::lock_guard lock(impl_->mu);
  std::set<std::string> peers;
  for (const auto& r : impl_->log) peers.insert(r.peer);
  return static_cast<int>(peers.size());
}

}  // namespace jev::test
