#include "ui/browser_host.h"

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <list>
#include <map>
#include <mutex>
#include <thread>

#include "core/fs.h"
#include "core/json.h"
#include "core/log.h"
#include "core/text.h"

namespace jev {
namespace {

// One open GET /events response: scripts wait here until its connection
// thread writes them out.
struct EventStream {
  std::mutex mu;
  bool greeted = false;
  std::condition_variable cv;
  std::deque<std::string> pending;
  bool closed = false;    // the host is going away
  bool finished = false;  // the stream's last event has gone out
};

// The page runs only its own inline script and styles, shows https and data
// images, and talks only to this server.
constexpr const char* kPageCSP =
    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src https: data:; "
    "connect-src 'self'";

struct CallReply {
  int status = 200;
  std::string body;
};

Result<std::string> randomToken() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return Error("无法生成随机令牌");
  static const char hex[] = "0123456789abcdef";
  std::string t;
  for (unsigned char b : bytes) {
    t.push_back(hex[b >> 4]);
    t.push_back(hex[b & 15]);
  }
  return t;
}

bool sameSecret(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// "data:" lines of one event; a line break inside the script starts another
// "data:" line, which the browser joins back with "\n".
std::string sseEvent(const std::string& script) {
  std::string out;
  size_t start = 0;
  for (;;) {
    size_t nl = script.find_first_of("\r\n", start);
    out += "data: " + script.substr(start, nl == std::string::npos ? std::string::npos : nl - start) + "\n";
    if (nl == std::string::npos) break;
    start = nl + (script.compare(nl, 2, "\r\n") == 0 ? 2 : 1);
  }
  return out + "\n";
}

std::string percentDecode(std::string_view s) {
  auto hexValue = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

}  // namespace

struct BrowserHost::Impl {
  httplib::Server server;
  std::thread serverThread;
  int port = 0;
  std::string token;

  // The UI thread's queue.
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::function<void()>> jobs;
  bool stopping = false;

  // Written before run() and read by the connection threads.
  std::mutex pageMu;
  std::string page;
  std::vector<std::string> names;

  std::map<std::string, Binding> bindings;  // UI thread only

  std::mutex streamsMu;
  std::list<std::shared_ptr<EventStream>> streams;

  std::string origin() const { return strfmt("http://127.0.0.1:%d", port); }

  bool allowed(const httplib::Request& req) const {
    if (req.get_header_value("Host") != strfmt("127.0.0.1:%d", port)) return false;
    if (req.has_header("Origin") && req.get_header_value("Origin") != origin()) return false;
    return sameSecret(req.get_param_value("token"), token);
  }

  void post(std::function<void()> fn) {
    std::lock_guard lock(mu);
    if (stopping) return;  // dropped: a waiting caller sees a broken promise
    jobs.push_back(std::move(fn));
    cv.notify_all();
  }

  // On the UI thread; `done` receives the reply, at once or, for a call
  // answered later, from the thread that finishes it.
  void call(const std::string& name, const std::string& body, std::function<void(CallReply)> done) {
    auto it = bindings.find(name);
    if (it == bindings.end()) return done({200, "null"});
    auto args = decodeArgs(it->second, body);
    if (!args) return done({400, args.error().message()});
    try {
      if (it->second.later) {
        it->second.later(*args, [done](std::optional<std::string> r) { done({200, encodeResult(r)}); });
      } else {
        done({200, encodeResult(it->second.fn(*args))});
      }
    } catch (const std::exception& e) {
      logLine(strfmt("%s 调用失败: %s", name.c_str(), e.what()));
      done({500, "内部错误"});
    }
  }

  void serveEvents(httplib::Response& res) {
    auto stream = std::make_shared<EventStream>();
    {
      std::lock_guard lock(streamsMu);
      streams.push_back(stream);
    }
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream",
        [stream](size_t, httplib::DataSink& sink) {
          std::unique_lock lock(stream->mu);
          std::string out;
          if (!stream->greeted) {
            // The browser reports the stream open once something arrives.
            stream->greeted = true;
            out = ": open\n\n";
          } else if (!stream->cv.wait_for(lock, std::chrono::seconds(10),
                                          [&] { return stream->closed || !stream->pending.empty(); })) {
            // A comment now and then finds connections the browser has left.
            out = ": keep-alive\n\n";
          }
          while (!stream->pending.empty()) {
            out += sseEvent(stream->pending.front());
            stream->pending.pop_front();
          }
          if (stream->closed) {
            // Tells the page's bridge to stop, rather than to reconnect to a
            // launcher that has ended.
            out += "event: close\ndata: close\n\n";
            sink.write(out.data(), out.size());
            sink.done();
            stream->finished = true;
            stream->cv.notify_all();
            return true;
          }
          lock.unlock();
          return sink.write(out.data(), out.size());
        },
        [this, stream](bool) {
          std::lock_guard lock(streamsMu);
          streams.remove(stream);
        });
  }

  void routes() {
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      if (allowed(req)) return httplib::Server::HandlerResponse::Unhandled;
      res.status = 403;
      res.set_content("forbidden", "text/plain; charset=utf-8");
      return httplib::Server::HandlerResponse::Handled;
    });
    server.Get("/", [this](const httplib::Request&, httplib::Response& res) {
      std::string html;
      {
        std::lock_guard lock(pageMu);
        html = injectScript(page, browserBridgeScript(token, names));
      }
      res.set_header("Content-Security-Policy", kPageCSP);
      res.set_header("Referrer-Policy", "no-referrer");
      res.set_header("Cache-Control", "no-store");
      res.set_content(html, "text/html; charset=utf-8");
    });
    server.Post(R"(/call/([A-Za-z0-9_]+))", [this](const httplib::Request& req, httplib::Response& res) {
      auto done = std::make_shared<std::promise<CallReply>>();
      auto reply = done->get_future();
      post([this, done, name = std::string(req.matches[1]), body = req.body] {
        call(name, body, [done](CallReply r) { done->set_value(std::move(r)); });
      });
      CallReply r;
      try {
        r = reply.get();
      } catch (const std::future_error&) {
        r = {503, "正在退出"};
      }
      res.status = r.status;
      res.set_header("Cache-Control", "no-store");
      res.set_content(r.body, r.status == 200 ? "application/json; charset=utf-8" : "text/plain; charset=utf-8");
    });
    server.Get("/events", [this](const httplib::Request&, httplib::Response& res) { serveEvents(res); });
  }
};

Result<std::unique_ptr<BrowserHost>> BrowserHost::start(int port) {
  auto impl = std::make_unique<Impl>();
  auto token = randomToken();
  if (!token) return token.error();
  impl->token = *token;
  // Event streams hold a connection thread each; keep room for calls beside them.
  impl->server.new_task_queue = [] { return new httplib::ThreadPool(32); };
  impl->routes();
  // SO_REUSEADDR only: with the library's default SO_REUSEPORT a second
  // launcher could listen on the same port and take half the requests.
  impl->server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  if (port == 0) {
    impl->port = impl->server.bind_to_any_port("127.0.0.1");
    if (impl->port <= 0) return Error("浏览器模式无法监听 127.0.0.1");
  } else {
    if (!impl->server.bind_to_port("127.0.0.1", port)) return Error(strfmt("浏览器模式无法监听 127.0.0.1:%d", port));
    impl->port = port;
  }
  Impl* raw = impl.get();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  impl->serverThread = std::thread([raw, ended] {
    raw->server.listen_after_bind();
    *ended = true;
  });
  // stop() does nothing to a server that has not begun to listen: wait for
  // it, or a host closed at once would never finish.
  while (!impl->server.is_running() && !*ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return std::unique_ptr<BrowserHost>(new BrowserHost(std::move(impl)));
}

BrowserHost::BrowserHost(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

BrowserHost::~BrowserHost() {
  close();
  std::list<std::shared_ptr<EventStream>> open;
  {
    std::lock_guard lock(impl_->streamsMu);
    open = impl_->streams;
  }
  for (auto& s : open) {
    std::unique_lock sl(s->mu);
    s->closed = true;
    s->cv.notify_all();
    s->cv.wait_for(sl, std::chrono::seconds(2), [&] { return s->finished; });
  }
  impl_->server.stop();
  if (impl_->serverThread.joinable()) impl_->serverThread.join();
}

std::string BrowserHost::url() const { return strfmt("%s/?token=%s", impl_->origin().c_str(), impl_->token.c_str()); }

void BrowserHost::bind(Binding binding) {
  {
    std::lock_guard lock(impl_->pageMu);
    impl_->names.push_back(binding.name);
  }
  impl_->bindings[binding.name] = std::move(binding);
}

void BrowserHost::navigate(const std::string& url) {
  if (!startsWith(url, "file://")) {
    logLine("浏览器模式只能打开 file: 页面，已忽略 " + jsonString(url));
    return;
  }
  auto html = readFile(percentDecode(std::string_view(url).substr(7)));
  if (!html) {
    logLine("浏览器模式读取页面失败: " + html.error().message());
    return;
  }
  loadHTML(*html);
}

void BrowserHost::loadHTML(const std::string& html) {
  std::lock_guard lock(impl_->pageMu);
  impl_->page = html;
}

void BrowserHost::evaluate(const std::string& js) {
  std::lock_guard lock(impl_->streamsMu);
  for (auto& s : impl_->streams) {
    std::lock_guard sl(s->mu);
    s->pending.push_back(js);
    s->cv.notify_all();
  }
}

void BrowserHost::dispatch(std::function<void()> fn) { impl_->post(std::move(fn)); }

void BrowserHost::run() {
  // Announced only now: the page and its bindings are in place.
  logLine("browser host: " + url());
  std::unique_lock lock(impl_->mu);
  for (;;) {
    impl_->cv.wait(lock, [&] { return impl_->stopping || !impl_->jobs.empty(); });
    if (impl_->stopping) break;
    auto fn = std::move(impl_->jobs.front());
    impl_->jobs.pop_front();
    lock.unlock();
    fn();
    lock.lock();
  }
  auto dropped = std::move(impl_->jobs);
  impl_->jobs.clear();
  lock.unlock();
}

void BrowserHost::close() {
  std::lock_guard lock(impl_->mu);
  impl_->stopping = true;
  impl_->cv.notify_all();
}

std::string browserBridgeScript(const std::string& token, const std::vector<std::string>& names) {
  std::string list = "[";
  for (size_t i = 0; i < names.size(); ++i) list += (i ? "," : "") + jsonString(names[i]);
  list += "]";
  // Calls wait for the event stream, so no event they cause can be missed,
  // and go out one after another, so they reach the server in call order.
  // Events wait for the page's own script to have defined its handlers.
  // Scripts are applied as inline script elements: the page's policy has no eval.
  return R"JS((function () {
  var q = '?token=' + encodeURIComponent()JS" +
         jsonString(token) + R"JS();
  var names = )JS" +
         list + R"JS(;
  var opened;
  var ready = new Promise(function (resolve) { opened = resolve; });
  var queue = ready;
  var loaded = false, early = [];
  function apply(js) {
    var s = document.createElement('script');
    s.textContent = js;
    (document.head || document.documentElement).appendChild(s);
    s.remove();
  }
  window.addEventListener('load', function () {
    loaded = true;
    early.splice(0).forEach(apply);
  });
  var events = new EventSource('/events' + q);
  events.onopen = function () { opened(); };
  events.onerror = function () { opened(); };
  events.onmessage = function (e) { if (loaded) apply(e.data); else early.push(e.data); };
  events.addEventListener('close', function () { events.close(); });
  names.forEach(function (name) {
    window[name] = function () {
      var body = JSON.stringify(Array.prototype.slice.call(arguments));
      var result = queue.then(function () {
        return fetch('/call/' + name + q, {
          method: 'POST', headers: { 'Content-Type': 'application/json' }, body: body
        });
      }).then(function (r) {
        return r.text().then(function (t) {
          if (!r.ok) throw new Error(t);
          return JSON.parse(t);
        });
      });
      queue = result.catch(function () {});
      return result;
    };
  });
})();)JS";
}

namespace {

// The position just after the opening tag `name` (case-insensitive), or npos.
size_t afterOpeningTag(const std::string& html, std::string_view name) {
  for (size_t i = html.find('<'); i != std::string::npos; i = html.find('<', i + 1)) {
    if (i + 1 + name.size() >= html.size()) break;
    bool same = true;
    for (size_t k = 0; k < name.size() && same; ++k)
      same = std::tolower(static_cast<unsigned char>(html[i + 1 + k])) == name[k];
    char after = html[i + 1 + name.size()];
    if (same && (after == '>' || std::isspace(static_cast<unsigned char>(after)))) {
      size_t end = html.find('>', i);
      return end == std::string::npos ? end : end + 1;
    }
  }
  return std::string::npos;
}

}  // namespace

std::string injectScript(const std::string& html, const std::string& script) {
  size_t at = afterOpeningTag(html, "head");
  if (at == std::string::npos) at = afterOpeningTag(html, "html");
  if (at == std::string::npos) at = afterOpeningTag(html, "!doctype");
  if (at == std::string::npos) at = 0;
  return html.substr(0, at) + "<script>" + script + "</script>" + html.substr(at);
}

}  // namespace jev
