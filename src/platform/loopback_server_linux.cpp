/*
 * Serves loopback HTTP from one thread: Core::run polls an eventfd, the listening socket and every
 * connection, reads heads and bodies into per-connection buffers, and hands complete requests to
 * the handler. Connections live in Core::conns, keyed by an id that is never reused, and every
 * access to them holds Core::mu, which run releases while it polls and while handlers run.
 * Responders find their connection by id through a weak_ptr to Core, queue output, change its
 * state and write the eventfd so poll returns at once. bind() precedes start(), and stop() drains
 * and joins the thread.
 */
#include "platform/loopback_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "base/text.h"

namespace jev {
namespace {

using Clock = std::chrono::steady_clock;
using Headers = std::vector<std::pair<std::string, std::string>>;

// A connection goes Head, Body, Waiting, then Writing or Stream; a kept-alive one returns from
// Writing to Head, and a refusal passes through Writing into Closing.
enum class ConnState {
  Head,     // waiting for a request head
  Body,     // reading a body of known length
  Waiting,  // the handler has the request
  Writing,  // an answer is going out
  Stream,   // an open stream
  Closing,  // a refusal went out; what the client still sends is discarded
};

// Whether a connection in `s` has a deadline.
bool timed(ConnState s) { return s != ConnState::Waiting && s != ConnState::Stream; }

struct Conn {
  int fd = -1;
  ConnState state = ConnState::Head;
  // in holds received bytes not yet consumed, possibly the start of a pipelined next request; out
  // holds bytes still to send.
  std::string in, out;
  LoopbackRequest req;
  size_t bodyLength = 0;
  bool keepAlive = false;
  // Set for refusals and for a stream's last data: the connection ends once out is empty.
  bool closeAfterWrite = false;
  Clock::time_point deadline;  // for every state but Waiting and Stream
  // Used to pick which idle connection to evict when the connection limit is reached.
  Clock::time_point since;     // when it began to wait for a head
  Clock::time_point lastSent;  // a stream's latest progress
};

// Unlisted statuses get the generic phrase "Status", which still makes a well-formed status line.
const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 408:
      return "Request Timeout";
    case 411:
      return "Length Required";
    case 413:
      return "Payload Too Large";
    case 431:
      return "Request Header Fields Too Large";
    case 501:
      return "Not Implemented";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

std::string responseHead(int status, const Headers& headers, bool keepAlive) {
  std::string out = strfmt("HTTP/1.1 %d %s\r\n", status, reason(status));
  for (const auto& [k, v] : headers) out += k + ": " + v + "\r\n";
  // Every answer states Connection explicitly, and the blank line ends the head so the body
  // follows directly.
  out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  return out;
}

// The request line and headers of `head` (without the blank line); false when
// they are not an HTTP/1.x request.
bool parseHead(const std::string& head, LoopbackRequest& req, bool& http11) {
  // Both CRLF and bare LF endings are accepted, since lines split on LF and a trailing CR is
  // dropped.
  std::vector<std::string> lines = split(head, '\n');
  for (auto& l : lines) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
  }
  if (lines.empty()) return false;
  std::vector<std::string> parts = split(lines[0], ' ');
  // The request line needs exactly three single-space-separated parts and a target starting with
  // '/', so "GET /a?b=1 HTTP/1.1" gives path "/a" and query "b=1", while an absolute URL or a
  // doubled space is rejected.
  if (parts.size() != 3 || parts[0].empty() || parts[1].empty() || parts[1][0] != '/') return false;
  if (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0") return false;
  http11 = parts[2] == "HTTP/1.1";
  req.method = parts[0];
  size_t q = parts[1].find('?');
  req.path = parts[1].substr(0, q);
  req.query = q == std::string::npos ? "" : parts[1].substr(q + 1);
  for (size_t i = 1; i < lines.size(); i++) {
    size_t colon = lines[i].find(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string name = lowerASCII(lines[i].substr(0, colon));
    // map::emplace leaves an existing key untouched, so the first of repeated headers wins; a line
    // with no colon, or starting with one, rejects the whole head.
    req.headers.emplace(name, trimSpace(lines[i].substr(colon + 1)));
  }
  return true;
}

}  // namespace

std::string LoopbackRequest::header(const std::string& lowerName) const {
  auto it = headers.find(lowerName);
  return it == headers.end() ? "" : it->second;
}

std::string LoopbackRequest::param(const std::string& name) const {
  for (const std::string& pair : split(query, '&')) {
    size_t eq = pair.find('=');
    // Names and values are both percent-decoded before comparing, and the first matching pair
    // wins; a bare name without '=' gives "", the same as absence.
    if (percentDecode(pair.substr(0, eq), true) != name) continue;
    return eq == std::string::npos ? "" : percentDecode(pair.substr(eq + 1), true);
  }
  return "";
}

struct Responder::Core {
  LoopbackLimits limits;
  int listenFd = -1;
  int wakeFd = -1;
  LoopbackServer::Gate gate;
  LoopbackServer::Handler handler;
  std::thread thread;

  // The fields above mu are set before the thread starts and only read afterwards, so they need no
  // lock.
  std::mutex mu;  // guards everything below
  std::map<uint64_t, Conn> conns;
  uint64_t nextId = 1;
  // Set once by stop(); run then stops accepting and leaves its loop when no queued output remains
  // or drainUntil passes.
  bool draining = false;
  Clock::time_point drainUntil;
  Clock::time_point acceptPausedUntil;

  ~Core() {
    // The sockets close with the last shared_ptr to Core, which is also how bind()'s failure paths
    // release them.
    if (listenFd >= 0) ::close(listenFd);
    if (wakeFd >= 0) ::close(wakeFd);
  }

  void wake() {
    // Adding 1 to the eventfd counter makes it readable and ends run's poll; a failed write is
    // ignored because a counter that cannot grow is already readable.
    uint64_t one = 1;
    (void)!::write(wakeFd, &one, sizeof one);
  }

  // Closes the socket and erases the entry; the iterator becomes invalid, so loops over conns step
  // past it first.
  void closeConn(std::map<uint64_t, Conn>::iterator it) {
    ::close(it->second.fd);
    conns.erase(it);
  }

  // Queues an answer that ends the connection, without reading any more.
  void refuse(Conn& c, int status) {
    // The body is just the reason phrase, e.g. 413 sends "Payload Too Large" with Content-Length
    // 17.
    std::string body = reason(status);
    c.out =
        responseHead(status,
                     {{"Content-Type", "text/plain; charset=utf-8"}, {"Content-Length", std::to_string(body.size())}},
                     false) +
        body;
    // Clearing in and moving to Writing stops poll from asking to read, so the rest of a refused
    // body is never parsed.
    c.in.clear();
    c.state = ConnState::Writing;
    c.closeAfterWrite = true;
    c.deadline = Clock::now() + limits.writeTimeout;
  }

  // Moves a connection on with what it has read; a complete request is added
  // to `ready`.
  void advance(uint64_t id, Conn& c, std::vector<std::pair<LoopbackRequest, Responder>>& ready,
               const std::weak_ptr<Core>& self) {
    if (c.state == ConnState::Head) {
      size_t end = c.in.find("\r\n\r\n");
      if (end == std::string::npos) {
        // With no blank line yet, more than maxHead bytes can never become a valid head, so it is
        // refused instead of buffered without end.
        if (c.in.size() > limits.maxHead) refuse(c, 431);
        return;
      }
      // Body bytes can arrive behind the head, so the head's own length is checked too.
      if (end > limits.maxHead) return refuse(c, 431);
      LoopbackRequest req;
      bool http11 = false;
      if (!parseHead(c.in.substr(0, end), req, http11)) return refuse(c, 400);
      // The head and its blank line are dropped; later bytes stay as the body or the next request.
      c.in.erase(0, end + 4);
      // The gate runs on the poll thread with mu held, before any body byte is consumed.
      if (int status = gate(req); status != 0) return refuse(c, status);
      if (req.hasHeader("transfer-encoding")) return refuse(c, 501);
      size_t length = 0;
      if (std::string cl = req.header("content-length"); !cl.empty()) {
        // Only plain digits, at most 18, are accepted, so stoull can neither overflow (10^18 is
        // below 2^64) nor throw; e.g. "12" gives 12 while "1e3" gets 400.
        if (cl.size() > 18 || cl.find_first_not_of("0123456789") != std::string::npos) return refuse(c, 400);
        length = std::stoull(cl);
      }
      if (length > limits.maxBody) return refuse(c, 413);
      // HTTP/1.0 always closes after the answer; HTTP/1.1 stays open unless the client sent
      // Connection: close.
      c.keepAlive = http11 && lowerASCII(req.header("connection")) != "close";
      c.req = std::move(req);
      c.bodyLength = length;
      c.state = ConnState::Body;
      // Falls through to the body check in the same call, so a request with no body is handed on
      // at once.
      c.deadline = Clock::now() + limits.bodyTimeout;
    }
    if (c.state == ConnState::Body && c.in.size() >= c.bodyLength) {
      c.req.body = c.in.substr(0, c.bodyLength);
      c.in.erase(0, c.bodyLength);
      c.state = ConnState::Waiting;
      Responder r;
      r.core = self;
      r.id = id;
      // The request moves into the ready list and c.req is reset, so a Waiting connection keeps no
      // copy.
      ready.emplace_back(std::move(c.req), r);
      c.req = LoopbackRequest();
    }
  }

  void acceptAll() {
    for (;;) {
      // The socket is non-blocking, so the loop takes every queued connection and ends at EAGAIN
      // or any other error.
      int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        // Out of descriptors: the waiting connection stays queued; look
        // again a little later instead of spinning on it.
        if (errno == EMFILE || errno == ENFILE) acceptPausedUntil = Clock::now() + std::chrono::milliseconds(100);
        return;
      }
      if (conns.size() >= limits.maxConnections) {
        // Full: the connection that has waited longest for a request goes.
        auto oldest = conns.end();
        for (auto it = conns.begin(); it != conns.end(); ++it) {
          // Only connections waiting for a head can be evicted; one mid-request or streaming is
          // never dropped for a newcomer.
          if (it->second.state == ConnState::Head && (oldest == conns.end() || it->second.since < oldest->second.since))
            oldest = it;
        }
        // With nothing idle to evict, the newcomer is closed at once rather than exceeding
        // maxConnections.
        if (oldest == conns.end()) {
          ::close(fd);
          continue;
        }
        closeConn(oldest);
      }
      Conn c;
      c.fd = fd;
      c.since = Clock::now();
      c.deadline = c.since + limits.headTimeout;
      // The new connection is polled from the next round, since this round's pollfd list is
      // already built.
      conns.emplace(nextId++, std::move(c));
    }
  }

  void run(const std::weak_ptr<Core>& self) {
    std::vector<pollfd> fds;
    std::vector<uint64_t> ids;
    std::unique_lock lock(mu);
    for (;;) {
      auto now = Clock::now();
      if (draining) {
        // Answers already given (a goClose's own, say) and stream farewells
        // still go out; requests nobody will answer now do not hold us.
        bool pending = std::any_of(conns.begin(), conns.end(), [](const auto& kv) {
          ConnState s = kv.second.state;
          return (s == ConnState::Stream || s == ConnState::Writing) && !kv.second.out.empty();
        });
        // Draining ends as soon as nothing is left to send, or once the two seconds stop() allows
        // have passed.
        if (!pending || now >= drainUntil) break;
      }
      fds.clear();
      ids.clear();
      fds.push_back({wakeFd, POLLIN, 0});
      bool accepting = !draining && now >= acceptPausedUntil;
      // The listening socket keeps index 1 even when not accepting, with events 0, so connection
      // entries always start at index 2.
      fds.push_back({listenFd, static_cast<short>(accepting ? POLLIN : 0), 0});
      // The shorter cap while paused or draining lets run notice acceptPausedUntil or drainUntil
      // passing without another event.
      auto wait = std::chrono::milliseconds(accepting ? 1000 : 100);
      for (auto& [id, c] : conns) {
        short ev = 0;
        // Waiting and Writing connections are not read, so a pipelined next request stays in the
        // socket until the answer is out and the connection is back in Head.
        if (c.state != ConnState::Waiting && c.state != ConnState::Writing) ev |= POLLIN;
        if (!c.out.empty()) ev |= POLLOUT;
        fds.push_back({c.fd, ev, 0});
        ids.push_back(id);
        if (timed(c.state)) {
          auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c.deadline - now);
          // The wait shrinks to the nearest deadline plus 1 ms, never below 0; e.g. a deadline 30
          // ms away turns a 1000 ms wait into 31 ms.
          wait = std::clamp(left + std::chrono::milliseconds(1), std::chrono::milliseconds(0), wait);
        }
      }
      // mu is released during poll so Responders on other threads can queue output and wake it.
      lock.unlock();
      int n = ::poll(fds.data(), fds.size(), static_cast<int>(wait.count()));
      lock.lock();
      // EINTR only starts another round; any other poll failure ends serving and closes every
      // connection.
      if (n < 0 && errno != EINTR) break;

      if (fds[0].revents) {
        uint64_t v;
        (void)!::read(wakeFd, &v, sizeof v);
      }
      if (fds[1].revents & POLLIN) acceptAll();

      std::vector<std::pair<LoopbackRequest, Responder>> ready;
      char buf[64 * 1024];
      for (size_t i = 2; i < fds.size(); i++) {
        // The id may already be gone, evicted by acceptAll this round, so it is looked up again.
        auto it = conns.find(ids[i - 2]);
        if (it == conns.end()) continue;
        Conn& c = it->second;
        short re = fds[i].revents;
        bool gone = false;
        if (re & (POLLIN | POLLHUP | POLLERR)) {
          for (;;) {
            ssize_t got = ::recv(c.fd, buf, sizeof buf, 0);
            if (got > 0) {
              // A stream's client has nothing to say; anything else is kept
              // for the request it belongs to, within the limits.
              if (c.state != ConnState::Stream && c.state != ConnState::Closing)
                c.in.append(buf, static_cast<size_t>(got));
              // Reading stops once the buffer outgrows a whole request's limits; the rest waits in
              // the socket and poll reports it again.
              if (c.in.size() > limits.maxHead + limits.maxBody) break;
              continue;
            }
            // A zero-length read is the peer's close; EAGAIN only means nothing more for now.
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) gone = true;
            if (got < 0 && errno == EINTR) continue;
            break;
          }
        }
        if (!gone && (re & POLLOUT) && !c.out.empty()) {
          // One send per round; what the socket does not take stays in out for the next POLLOUT,
          // and MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
          ssize_t sent = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
          if (sent > 0) {
            c.out.erase(0, static_cast<size_t>(sent));
            c.lastSent = Clock::now();
          } else if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            gone = true;
          }
          if (!gone && c.out.empty() && c.state == ConnState::Writing) {
            if (c.closeAfterWrite) {
              // Closing with unread bytes would reset the connection and
              // could lose the answer: end our side and let the rest drain.
              ::shutdown(c.fd, SHUT_WR);
              c.state = ConnState::Closing;
              // After this second the deadline sweep closes the connection, whether or not the
              // client has finished.
              c.deadline = Clock::now() + std::chrono::seconds(1);
            } else if (!c.keepAlive) {
              gone = true;
            } else {
              c.state = ConnState::Head;
              c.since = Clock::now();
              // A kept-alive connection waits for its next head under a fresh head timeout and
              // becomes evictable again.
              c.deadline = c.since + limits.headTimeout;
            }
          }
          // A stream whose last data has all been sent is closed here.
          if (!gone && c.out.empty() && c.state == ConnState::Stream && c.closeAfterWrite) gone = true;
        }
        if (gone) {
          closeConn(it);
          continue;
        }
        // advance runs for every live connection, even without new bytes, so a request already
        // buffered is picked up once a connection is back in Head.
        advance(it->first, c, ready, self);
      }

      // Clients that take too long to ask, or to take their answer.
      now = Clock::now();
      for (auto it = conns.begin(); it != conns.end();) {
        Conn& c = it->second;
        bool late = timed(c.state) && now >= c.deadline;
        // A stream is given up when its reader has stopped taking what
        // piles up, not for one large event it is still reading.
        bool choked = c.state == ConnState::Stream && c.out.size() > limits.maxStreamBacklog &&
                      (now - c.lastSent > limits.writeTimeout || c.out.size() > 8 * limits.maxStreamBacklog);
        // With default limits a stream is dropped once over 8 MiB is queued and nothing was sent
        // for 15 s, or at once when over 64 MiB is queued.
        if (late || choked) {
          auto dead = it++;
          closeConn(dead);
        } else {
          ++it;
        }
      }

      if (!ready.empty()) {
        lock.unlock();
        // Handlers run without mu, so they may call Responder methods, which take mu, directly.
        for (auto& [req, r] : ready) handler(std::move(req), r);
        lock.lock();
      }
    }
    // Whether the loop ended by draining or by a poll failure, every remaining connection closes,
    // and Responders then find nothing to answer.
    for (auto it = conns.begin(); it != conns.end();) closeConn(it++);
  }
};

void Responder::reply(int status, const std::string& contentType, const std::string& body,
                      const Headers& headers) const {
  auto c = core.lock();
  if (!c) return;
  std::lock_guard lock(c->mu);
  auto it = c->conns.find(id);
  // Only a connection still owed an answer takes it, so a second reply, or a reply after
  // startStream, is ignored.
  if (it == c->conns.end() || it->second.state != ConnState::Waiting) return;
  Conn& conn = it->second;
  Headers all = headers;
  // Content-Type and Content-Length are appended after the caller's own headers.
  all.emplace_back("Content-Type", contentType);
  all.emplace_back("Content-Length", std::to_string(body.size()));
  conn.out = responseHead(status, all, conn.keepAlive) + body;
  conn.state = ConnState::Writing;
  conn.deadline = Clock::now() + c->limits.writeTimeout;
  c->wake();
}

void Responder::startStream(const std::string& contentType, const Headers& headers, const std::string& first) const {
  auto c = core.lock();
  if (!c) return;
  std::lock_guard lock(c->mu);
  auto it = c->conns.find(id);
  if (it == c->conns.end() || it->second.state != ConnState::Waiting) return;
  Headers all = headers;
  all.emplace_back("Content-Type", contentType);
  // Delimited by the connection's end.
  it->second.out = responseHead(200, all, false) + first;
  // Stream is untimed, so only the backlog check in run can drop a slow reader.
  it->second.state = ConnState::Stream;
  it->second.lastSent = Clock::now();
  c->wake();
}

void Responder::send(const std::string& data, bool last) const {
  auto c = core.lock();
  if (!c) return;
  std::lock_guard lock(c->mu);
  auto it = c->conns.find(id);
  // Data after the last part, or for a connection that is not streaming, is dropped.
  if (it == c->conns.end() || it->second.state != ConnState::Stream || it->second.closeAfterWrite) return;
  it->second.out += data;
  if (last) it->second.closeAfterWrite = true;
  c->wake();
}

bool Responder::open() const {
  auto c = core.lock();
  if (!c) return false;
  std::lock_guard lock(c->mu);
  // Any state counts, so a connection still waiting for its answer is open too.
  return c->conns.count(id) > 0;
}

Result<std::unique_ptr<LoopbackServer>> LoopbackServer::bind(int port, LoopbackLimits limits) {
  auto core = std::make_shared<Responder::Core>();
  core->limits = limits;
  core->listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (core->listenFd < 0) return Error(strfmt("socket: %s", std::strerror(errno)));
  // SO_REUSEADDR only: with SO_REUSEPORT a second launcher could listen on
  // the same port and take half the requests.
  int yes = 1;
  ::setsockopt(core->listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // Only the loopback address is bound, so other machines cannot connect.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  // On this and every later failure the local core is destroyed, and ~Core closes the socket
  // already opened.
  if (::bind(core->listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    return Error(strfmt("bind 127.0.0.1:%d: %s", port, std::strerror(errno)));
  if (::listen(core->listenFd, 512) != 0) return Error(strfmt("listen: %s", std::strerror(errno)));
  socklen_t len = sizeof addr;
  // With port 0 the kernel picks a free port; getsockname reads it back for port().
  if (::getsockname(core->listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    return Error(strfmt("getsockname: %s", std::strerror(errno)));
  // Non-blocking, so neither wake's write nor run's read can stall.
  core->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (core->wakeFd < 0) return Error(strfmt("eventfd: %s", std::strerror(errno)));
  std::unique_ptr<LoopbackServer> server(new LoopbackServer());
  server->core_ = std::move(core);
  server->port_ = ntohs(addr.sin_port);
  return server;
}

// stop returns at once when start was never called, since no thread is joinable.
LoopbackServer::~LoopbackServer() { stop(""); }

void LoopbackServer::start(Gate gate, Handler handler) {
  core_->gate = std::move(gate);
  core_->handler = std::move(handler);
  std::weak_ptr<Responder::Core> self = core_;
  // The thread gets a raw Core pointer; the server's shared_ptr keeps Core alive until stop joins
  // the thread, and the weak pointer is what Responders made in run carry.
  core_->thread = std::thread([core = core_.get(), self] { core->run(self); });
}

void LoopbackServer::stop(const std::string& farewell) {
  // After a join the thread is no longer joinable, so later calls, the destructor's included,
  // return here.
  if (!core_->thread.joinable()) return;
  {
    std::lock_guard lock(core_->mu);
    if (!core_->draining) {
      core_->draining = true;
      core_->drainUntil = Clock::now() + std::chrono::seconds(2);
      for (auto& [id, c] : core_->conns) {
        // Streams already ending keep their own last data; farewell goes only to open streams, and
        // Waiting requests get nothing.
        if (c.state != ConnState::Stream || c.closeAfterWrite) continue;
        c.out += farewell;
        c.closeAfterWrite = true;
      }
    }
    // The wake lets run see draining without sitting out its poll timeout.
    core_->wake();
  }
  core_->thread.join();
}

std::vector<Responder> LoopbackServer::streams() const {
  std::vector<Responder> out;
  std::lock_guard lock(core_->mu);
  for (const auto& [id, c] : core_->conns) {
    // Only connections already streaming are returned; send on one that has ended since does
    // nothing.
    if (c.state != ConnState::Stream) continue;
    Responder r;
    r.core = core_;
    r.id = id;
    out.push_back(r);
  }
  return out;
}

}  // namespace jev
