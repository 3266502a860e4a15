#include "ui/host/browser_host.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "core/fs.h"
#include "core/json.h"
#include "base/log.h"
#include "base/text.h"
#include "platform/loopback_server.h"

namespace jev {
namespace {

// The page runs only its own inline script and styles, shows https and data
// images, and talks only to this server.
constexpr const char* kPageCSP =
    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src https: data:; "
    "connect-src 'self'";

Result<std::string> randomToken() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return Error("无法生成随机令牌");
  return hexLower(bytes, sizeof bytes);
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

}  // namespace

struct BrowserHost::Impl {
  std::unique_ptr<LoopbackServer> server;
  int port = 0;
  std::string token;

  // The UI thread's queue.
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::function<void()>> jobs;
  bool stopping = false;

  // Written before run() and read by the server thread.
  std::mutex pageMu;
  std::string page;
  std::vector<std::string> names;

  Host* owner = nullptr;  // the host whose bound functions the calls reach

  // Keeps pushes in one order on every stream.
  std::mutex pushMu;

  std::string origin() const { return strfmt("http://127.0.0.1:%d", port); }

  // Judged on the request head, before any body is read.
  bool allowed(const LoopbackRequest& req) const {
    if (req.header("host") != strfmt("127.0.0.1:%d", port)) return false;
    if (req.hasHeader("origin") && req.header("origin") != origin()) return false;
    return sameSecret(req.param("token"), token);
  }

  void post(std::function<void()> fn) {
    std::lock_guard lock(mu);
    if (stopping) return;  // dropped: the caller's connection ends unanswered
    jobs.push_back(std::move(fn));
    cv.notify_all();
  }

  void servePage(const Responder& r) {
    std::string html;
    {
      std::lock_guard lock(pageMu);
      html = injectScript(page, browserBridgeScript(token, names));
    }
    r.reply(200, "text/html; charset=utf-8", html,
            {{"Content-Security-Policy", kPageCSP}, {"Referrer-Policy", "no-referrer"}, {"Cache-Control", "no-store"}});
  }

  void serveCall(const std::string& name, const std::string& body, const Responder& r) {
    post([this, name, body, r] {
      owner->call(name, body, [r](CallReply reply) {
        if (reply.rejected) {
          r.reply(400, "text/plain; charset=utf-8", reply.text, {{"Cache-Control", "no-store"}});
        } else {
          r.reply(200, "application/json; charset=utf-8", reply.text, {{"Cache-Control", "no-store"}});
        }
      });
    });
  }

  void handle(const LoopbackRequest& req, const Responder& r) {
    if (req.method == "GET" && req.path == "/") return servePage(r);
    if (req.method == "GET" && req.path == "/events") {
      // The browser reports the stream open once something arrives.
      return r.startStream("text/event-stream", {{"Cache-Control", "no-store"}}, ": open\n\n");
    }
    static const std::string kCall = "/call/";
    if (req.method == "POST" && startsWith(req.path, kCall)) {
      std::string name = req.path.substr(kCall.size());
      bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
      });
      if (plain) return serveCall(name, req.body, r);
    }
    r.reply(404, "text/plain; charset=utf-8", "not found");
  }
};

Result<std::unique_ptr<BrowserHost>> BrowserHost::start(int port) {
  auto impl = std::make_unique<Impl>();
  auto token = randomToken();
  if (!token) return token.error();
  impl->token = *token;
  auto server = LoopbackServer::bind(port, LoopbackLimits{});
  if (!server) {
    if (port == 0) return Error::wrap("浏览器模式无法监听 127.0.0.1", server.error());
    return Error::wrap(strfmt("浏览器模式无法监听 127.0.0.1:%d", port), server.error());
  }
  impl->server = std::move(*server);
  impl->port = impl->server->port();
  Impl* raw = impl.get();
  impl->server->start([raw](const LoopbackRequest& head) { return raw->allowed(head) ? 0 : 403; },
                      [raw](const LoopbackRequest& req, const Responder& r) { raw->handle(req, r); });
  return std::unique_ptr<BrowserHost>(new BrowserHost(std::move(impl)));
}

BrowserHost::BrowserHost(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) { impl_->owner = this; }

BrowserHost::~BrowserHost() {
  close();
  // Tells the page's bridge to stop, rather than to reconnect to a launcher
  // that has ended.
  impl_->server->stop("event: close\ndata: close\n\n");
}

std::string BrowserHost::url() const { return strfmt("%s/?token=%s", impl_->origin().c_str(), impl_->token.c_str()); }

void BrowserHost::namesChanged(const std::vector<std::string>& names) {
  std::lock_guard lock(impl_->pageMu);
  impl_->names = names;
}

void BrowserHost::navigate(const std::string& url) {
  if (!startsWith(url, "file://")) {
    logLine("浏览器模式只能打开 file: 页面，已忽略 " + jsonString(url));
    return;
  }
  auto html = readFile(percentDecode(std::string_view(url).substr(7), false));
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
  std::lock_guard lock(impl_->pushMu);
  std::string event = sseEvent(js);
  for (const Responder& r : impl_->server->streams()) r.send(event);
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

std::string BrowserHost::pickFile(const std::string&, const std::vector<std::string>&) {
  const char* path = std::getenv("JEV_PICK_FILE");
  return path ? path : "";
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
