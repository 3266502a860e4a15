// A small HTTP/1.1 server on 127.0.0.1 for the browser host. One thread owns
// every connection through poll(), so idle and slow clients hold no thread;
// each request's head must arrive whole within a time limit, is judged before
// any body byte is read, and bodies are capped. Handlers run on that thread
// and must not block: they answer through a Responder, from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"

namespace jev {

struct LoopbackRequest {
  std::string method;
  std::string path;                            // without the query
  std::string query;                           // raw, without "?"
  std::map<std::string, std::string> headers;  // names in lower case; the first of repeats
  std::string body;

  // The header's value, "" when absent.
  std::string header(const std::string& lowerName) const;
  bool hasHeader(const std::string& lowerName) const { return headers.count(lowerName) > 0; }
  // A decoded query parameter, "" when absent.
  std::string param(const std::string& name) const;
};

struct LoopbackLimits {
  size_t maxHead = 16 * 1024;
  size_t maxBody = 8 * 1024 * 1024;
  size_t maxConnections = 1024;  // beyond: the longest-waiting idle one is closed
  // Unsent stream bytes above which a stream whose reader took nothing for
  // writeTimeout is dropped (at eight times this, at once).
  size_t maxStreamBacklog = 8 << 20;
  std::chrono::milliseconds headTimeout{5000};    // from accept or the previous answer
  std::chrono::milliseconds bodyTimeout{15000};   // for the whole body
  std::chrono::milliseconds writeTimeout{15000};  // for a whole answer
};

class LoopbackServer;

// Answers one request: either reply() once, or startStream() and then send()
// as often as needed. Safe to copy and to use from any thread; does nothing
// once the connection is gone.
class Responder {
 public:
  void reply(int status, const std::string& contentType, const std::string& body,
             const std::vector<std::pair<std::string, std::string>>& headers = {}) const;
  void startStream(const std::string& contentType, const std::vector<std::pair<std::string, std::string>>& headers,
                   const std::string& first) const;
  // Stream data; `last` ends the stream and closes the connection after it.
  void send(const std::string& data, bool last = false) const;
  // Whether the connection is still open.
  bool open() const;

  struct Core;
  std::weak_ptr<Core> core;
  uint64_t id = 0;
};

class LoopbackServer {
 public:
  // Judges a request from its head alone: 0 lets it through (its body is
  // read, then the handler runs); any other value is answered at once with
  // that status and the connection closed, the body never read.
  using Gate = std::function<int(const LoopbackRequest& head)>;
  using Handler = std::function<void(LoopbackRequest request, const Responder& responder)>;

  // Binds 127.0.0.1:port (0: any free port); serving starts with start().
  static Result<std::unique_ptr<LoopbackServer>> bind(int port, LoopbackLimits limits);
  ~LoopbackServer();  // stop()

  int port() const { return port_; }
  void start(Gate gate, Handler handler);
  // Streams get `farewell` as their last data (flushed for up to two
  // seconds); then every connection is closed and the thread ends.
  void stop(const std::string& farewell);

  // Every open stream, for pushing the same data to all of them.
  std::vector<Responder> streams() const;

 private:
  LoopbackServer() = default;
  std::shared_ptr<Responder::Core> core_;
  int port_ = 0;
};

}  // namespace jev
