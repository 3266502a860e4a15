/*
 * Wraps libcurl for the launcher's HTTP. Each Client owns a curl share (connections, DNS answers,
 * TLS sessions), one mutex per share data kind, and a pool of idle easy handles. Impl::stream
 * leases a handle, sets it up from Settings and the request, and runs curl_easy_perform with a
 * Transfer that its header, body and progress callbacks update. Afterwards it clears the handle's
 * pointers into its own frame and returns the handle to the pool. Do collects a body through
 * stream's callbacks. httpGet tries mirror candidates through tryArranged and checks each one's
 * status, size and optional SHA-1.
 */
#include "core/http.h"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "base/log.h"
#include "core/hash.h"
#include "core/mirror.h"
#include "core/mirror_order.h"
#include "core/retry.h"
#include "core/tls_share.h"
#include "base/text.h"

namespace jev {

namespace {

using Clock = std::chrono::steady_clock;

// Used as CURLOPT_BUFFERSIZE, so that each body callback receives at most 256 KiB.
constexpr long kPieceSize = 256 * 1024;
// How many bytes of a refused response's body are read and thrown away before the transfer is cut.
constexpr int64_t kDrainLimit = 64 * 1024;

void globalInit() {
  static std::once_flag once;
  // Runs only once, however many Clients are built and from whichever thread builds the first.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// --- JEV_CONNECT_TO: parsed once per distinct value -------------------------

struct Slist {
  curl_slist* list = nullptr;
  ~Slist() { curl_slist_free_all(list); }
};

std::shared_ptr<Slist> connectToList() {
  static std::mutex mu;
  static std::string cachedValue;
  static std::shared_ptr<Slist> cached;
  const char* env = std::getenv("JEV_CONNECT_TO");
  std::string value = env ? env : "";
  std::lock_guard lock(mu);
  // An empty value is cached too; its list stays null.
  if (cached && value == cachedValue) return cached;
  auto s = std::make_shared<Slist>();
  size_t pos = 0;
  // The "<=" reads the last entry after the final comma, or the whole value when there is no
  // comma.
  while (pos <= value.size()) {
    size_t comma = value.find(',', pos);
    if (comma == std::string::npos) comma = value.size();
    std::string entry = value.substr(pos, comma - pos);
    if (!entry.empty()) s->list = curl_slist_append(s->list, entry.c_str());
    pos = comma + 1;
  }
  cachedValue = value;
  cached = s;
  return s;
}

// --- one transfer ------------------------------------------------------------

struct Transfer {
  const StreamRequest* req = nullptr;
  CURL* curl = nullptr;
  // Cleared at each status line, so after redirects only the final response's headers remain.
  HttpHeaders headers;  // of the latest response
  bool gotHeaderLine = false;
  bool headersDelivered = false;
  std::optional<Error> abortError;  // set by a callback that refused the transfer
  int64_t discarded = 0;
  StreamResult result;
  Clock::time_point start;
  Clock::time_point lastData;  // the latest header line or body piece
  long headerTimeoutMs = 0;
  long noDataTimeoutMs = 0;
  const std::atomic<bool>* cancel = nullptr;  // the job's flag, when it has one

  // Runs at most once: on the first body piece, or after perform when the response had no body
  // (HEAD, an empty 204).
  Status deliverHeaders() {
    if (headersDelivered) return {};
    headersDelivered = true;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    curl_off_t len = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len);
    result.contentLength = len;
    // An error from onHeaders is stored by the caller as abortError.
    if (req->onHeaders) return req->onHeaders(result.status, result.contentLength, headers);
    return {};
  }
};

size_t onHeaderLine(char* data, size_t size, size_t n, void* userp) {
  auto* t = static_cast<Transfer*>(userp);
  size_t len = size * n;
  std::string line(data, len);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  t->gotHeaderLine = true;
  t->lastData = Clock::now();
  // Each status line, for example one per redirect, starts a new header set.
  if (startsWith(line, "HTTP/")) {
    t->headers.clear();
  } else if (auto colon = line.find(':'); colon != std::string::npos) {
    size_t v = colon + 1;
    while (v < line.size() && (line[v] == ' ' || line[v] == '\t')) v++;
    t->headers.emplace_back(line.substr(0, colon), line.substr(v));
  }
  return len;
}

size_t onBodyPiece(char* data, size_t size, size_t n, void* userp) {
  auto* t = static_cast<Transfer*>(userp);
  size_t len = size * n;
  t->lastData = Clock::now();
  // Example: a refused 404 with a 10 KiB page is read to its end, because 10 KiB is at most 64
  // KiB. For a 1 MiB page, CURL_WRITEFUNC_ERROR is returned once the total passes 64 KiB.
  if (t->headersDelivered && t->abortError) {
    // A refused answer: a short body is read to its end so that the
    // connection stays usable; a long one is cut off.
    t->discarded += static_cast<int64_t>(len);
    return t->discarded <= kDrainLimit ? len : CURL_WRITEFUNC_ERROR;
  }
  // The first body piece triggers header delivery; a refusal counts this piece toward the drain
  // limit.
  if (Status s = t->deliverHeaders(); !s) {
    t->abortError = s.error();
    t->discarded = static_cast<int64_t>(len);
    return t->discarded <= kDrainLimit ? len : CURL_WRITEFUNC_ERROR;
  }
  // An error from onBody cuts the transfer at once, with no draining.
  if (t->req->onBody) {
    if (Status s = t->req->onBody(data, len); !s) {
      t->abortError = s.error();
      return CURL_WRITEFUNC_ERROR;
    }
  }
  // Only bytes that onBody accepted are counted.
  t->result.received += static_cast<int64_t>(len);
  return len;
}

// Ends a cancelled job's transfer; enforces the limit from request sent to
// response headers, and once they are in, the longest gap without data.
int onXfer(void* userp, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // Returning non-zero makes perform fail, and abortError then takes precedence over curl's code.
  auto* t = static_cast<Transfer*>(userp);
  if (t->cancel && t->cancel->load()) {
    t->abortError = cancelledError();
    return 1;
  }
  // Once any header line is in, only the gap since the latest data is checked.
  if (t->gotHeaderLine) {
    if (t->noDataTimeoutMs <= 0 || Clock::now() - t->lastData <= std::chrono::milliseconds(t->noDataTimeoutMs))
      return 0;
    t->abortError = Error(strfmt("%s %s: 超过 %g 秒未收到数据", t->req->method.c_str(), t->req->url.c_str(),
                                 static_cast<double>(t->noDataTimeoutMs) / 1000.0));
    return 1;
  }
  if (t->headerTimeoutMs <= 0) return 0;
  // The time from the transfer's start until the request is about to be sent, in microseconds; 0
  // means not sent yet, so no check is made.
  curl_off_t sentUs = 0;
  curl_easy_getinfo(t->curl, CURLINFO_PRETRANSFER_TIME_T, &sentUs);
  if (sentUs <= 0) return 0;
  auto elapsedUs = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t->start).count();
  // Example: with a 30000 ms limit, a send at 2 s and a check at 33 s, the wait is 31 s and the
  // transfer aborts.
  if (elapsedUs - sentUs > t->headerTimeoutMs * 1000LL) {
    t->abortError =
        Error(strfmt("%s %s: timeout awaiting response headers", t->req->method.c_str(), t->req->url.c_str()));
    return 1;
  }
  return 0;
}

}  // namespace

struct Client::Impl {
  Settings s;
  CURLSH* share = nullptr;
  // Indexed by curl_lock_data in shareLock and shareUnlock.
  std::mutex locks[CURL_LOCK_DATA_LAST];
  // Idle curl handles: a transfer takes one and gives it back, so workers
  // that come and go leave none behind. Connections, DNS answers and TLS
  // sessions live in the share, not in a handle. (Not thread_local: with
  // mingw-w64's emulated thread-local storage a thread_local's destructor
  // runs after its storage is freed.)
  mutable std::mutex idleMu;
  mutable std::vector<CURL*> idle;

  CURL* take() const {
    {
      std::lock_guard lock(idleMu);
      if (!idle.empty()) {
        CURL* c = idle.back();
        idle.pop_back();
        // Clears the options of the previous transfer; connections and DNS answers stay in the
        // share.
        curl_easy_reset(c);
        return c;
      }
    }
    // A null result is checked by stream.
    return curl_easy_init();
  }

  void giveBack(CURL* c) const {
    std::lock_guard lock(idleMu);
    idle.push_back(c);
  }

  Result<StreamResult> stream(const StreamRequest& req) const;
};

namespace {
void shareLock(CURL*, curl_lock_data data, curl_lock_access, void* userp) {
  // The access kind is ignored: shared and exclusive access both take the mutex exclusively.
  static_cast<Client::Impl*>(userp)->locks[data].lock();
}
void shareUnlock(CURL*, curl_lock_data data, void* userp) { static_cast<Client::Impl*>(userp)->locks[data].unlock(); }
}  // namespace

Client::Client(Settings s) : impl_(new Impl) {
  globalInit();
  impl_->s = s;
  impl_->share = curl_share_init();
  curl_share_setopt(impl_->share, CURLSHOPT_LOCKFUNC, shareLock);
  curl_share_setopt(impl_->share, CURLSHOPT_UNLOCKFUNC, shareUnlock);
  // Gives the lock callbacks the Impl whose mutexes they use; the destructor cleans up the share
  // before deleting the Impl.
  curl_share_setopt(impl_->share, CURLSHOPT_USERDATA, impl_);
  curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

Client::~Client() {
  // Idle handles are freed before the share they were attached to, and the Impl goes last.
  for (CURL* c : impl_->idle) curl_easy_cleanup(c);
  curl_share_cleanup(impl_->share);
  delete impl_;
}

namespace {

// The multipart body of `parts` on handle `c`; the caller frees it.
Result<curl_mime*> buildForm(CURL* c, const std::vector<FormPart>& parts) {
  curl_mime* mime = curl_mime_init(c);
  if (!mime) return Error("构造表单失败: curl_mime_init");
  for (const FormPart& p : parts) {
    curl_mimepart* part = curl_mime_addpart(mime);
    // The return codes are chained, so the first failing call stops the rest for that part.
    CURLcode rc = part ? curl_mime_name(part, p.name.c_str()) : CURLE_OUT_OF_MEMORY;
    if (rc == CURLE_OK) rc = curl_mime_data(part, p.data.data(), p.data.size());
    if (rc == CURLE_OK && !p.fileName.empty()) rc = curl_mime_filename(part, p.fileName.c_str());
    if (rc == CURLE_OK && !p.contentType.empty()) rc = curl_mime_type(part, p.contentType.c_str());
    if (rc != CURLE_OK) {
      // On any failure the whole form is freed and no form is returned.
      curl_mime_free(mime);
      return Error(strfmt("构造表单失败: %s", curl_easy_strerror(rc)));
    }
  }
  return mime;
}

}  // namespace

Result<StreamResult> Client::Impl::stream(const StreamRequest& req) const {
  // Plain http needs no trust store (a redirect to https verifies with libcurl's own).
  std::shared_ptr<TrustStore> trust;
  if (startsWith(req.url, "https://")) {
    auto loaded = sharedTrustStore();
    if (!loaded) return loaded.error();
    trust = std::move(*loaded);
  }
  auto connectTo = connectToList();
  // The request's own flag wins over the thread's flag; it is checked before any handle is taken.
  const CancelFlag cancel = req.cancel ? req.cancel : currentCancel();
  if (isCancelled(cancel)) return cancelledError();

  CURL* c = take();
  if (!c) return Error("curl_easy_init failed");
  // Returns the handle to the pool on every return path, including the early error returns after
  // take.
  struct Lease {
    const Impl* impl;
    CURL* curl;
    ~Lease() { impl->giveBack(curl); }
  } lease{this, c};
  Transfer t;
  t.req = &req;
  t.curl = c;
  t.headerTimeoutMs = s.headerTimeoutMs;
  t.noDataTimeoutMs = s.noDataTimeoutMs;
  t.cancel = cancel.get();
  // The override applies only to a client that already has a no-data limit, so HTTPClient, with 0,
  // is unaffected. Example: JEV_NO_DATA_MS=500 gives 500 ms.
  if (const char* env = std::getenv("JEV_NO_DATA_MS"); env && *env && s.noDataTimeoutMs > 0)
    t.noDataTimeoutMs = std::atol(env);
  // Plain http after https would let anyone on the way change the bytes.
  const bool httpsOnly = startsWith(req.url, "https://") && !req.allowPlainRedirect;
  char errbuf[CURL_ERROR_SIZE] = {0};

  curl_easy_setopt(c, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(c, CURLOPT_SHARE, share);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Under httpsOnly, curl fails a redirect to http with CURLE_UNSUPPORTED_PROTOCOL; that failure
  // is turned into a clearer error after perform.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, httpsOnly ? "https" : "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  // With 2TLS, HTTP/2 is offered only over https; plain http stays HTTP/1.1.
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, s.http2 ? CURL_HTTP_VERSION_2TLS : CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(c, CURLOPT_MAXCONNECTS, 200L);
  curl_easy_setopt(c, CURLOPT_MAXAGE_CONN, 90L);
  curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, kPieceSize);
  if (s.totalTimeoutMs > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, s.totalTimeoutMs);
  if (s.connectTimeoutMs > 0) curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, s.connectTimeoutMs);
  if (s.keepAliveSecs > 0) {
    curl_easy_setopt(c, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(c, CURLOPT_TCP_KEEPIDLE, s.keepAliveSecs);
    curl_easy_setopt(c, CURLOPT_TCP_KEEPINTVL, s.keepAliveSecs);
  }
  if (connectTo->list) curl_easy_setopt(c, CURLOPT_CONNECT_TO, connectTo->list);
  if (trust) useTrustStore(c, trust.get());

  Slist headers;
  // The empty "Expect:" header stops curl from sending "Expect: 100-continue" with a body and
  // waiting for the server's reply to it.
  if (!req.body.empty() || !req.form.empty()) headers.list = curl_slist_append(headers.list, "Expect:");
  for (const auto& [k, v] : req.headers) {
    // In curl's header list, "name;" sends a header with an empty value, while "name:" would
    // remove the header instead.
    std::string line = v.empty() ? k + ";" : k + ": " + v;
    headers.list = curl_slist_append(headers.list, line.c_str());
  }
  if (headers.list) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.list);

  // Freed when stream returns, after perform and after MIMEPOST has been cleared on the handle.
  std::unique_ptr<curl_mime, decltype(&curl_mime_free)> mime(nullptr, curl_mime_free);
  if (req.method == "HEAD") {
    // No body callbacks run, and headers are delivered after perform.
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else if (!req.form.empty()) {
    auto built = buildForm(c, req.form);
    if (!built) return built.error();
    mime.reset(*built);
    if (req.method != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());
  } else if (req.method != "GET") {
    if (req.method != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
    // curl keeps a pointer to req.body rather than a copy; the body stays alive because the caller
    // holds req for the whole call.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, req.body.data());
  }

  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeaderLine);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBodyPiece);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  // The progress callback is installed only when there is a timeout or a cancel flag for it to
  // watch.
  if (s.headerTimeoutMs > 0 || t.noDataTimeoutMs > 0 || t.cancel) {
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onXfer);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  }

  t.start = Clock::now();
  t.lastData = t.start;
  CURLcode rc = curl_easy_perform(c);
  // Leave no pointers to this frame in the reused handle.
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(c, CURLOPT_CONNECT_TO, nullptr);
  curl_easy_setopt(c, CURLOPT_MIMEPOST, nullptr);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 1L);

  // A callback's own error is returned in place of curl's code, so cancellation, the timeouts and
  // refused statuses keep their own messages.
  if (t.abortError) return *t.abortError;
  if (rc == CURLE_UNSUPPORTED_PROTOCOL && httpsOnly) {
    // The refused redirect's target comes from the Location header of the last response received.
    for (const auto& [k, v] : t.headers) {
      if (lowerASCII(k) == "location" && startsWith(lowerASCII(v), "http://"))
        return Error(strfmt("%s %s: 拒绝从 https 重定向到 http (%s)", req.method.c_str(), req.url.c_str(), v.c_str()));
    }
  }
  if (rc != CURLE_OK) {
    // Let the caller see a status that did arrive before the failure.
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // Example: a 200 arrives and then the connection drops; onHeaders still sees the 200, and its
    // return value is ignored because the transport error is returned.
    if (status > 0 && !t.headersDelivered) (void)t.deliverHeaders();
    std::string detail = errbuf[0] ? errbuf : curl_easy_strerror(rc);
    return Error(strfmt("%s %s: %s", req.method.c_str(), req.url.c_str(), detail.c_str()));
  }
  // For bodiless responses, onHeaders runs here, and its error fails the call.
  if (Status st = t.deliverHeaders(); !st) return st.error();
  return t.result;
}

Result<StreamResult> Client::Stream(const StreamRequest& req) const { return impl_->stream(req); }

Result<HttpResponse> Client::Do(const HttpRequest& req) const {
  HttpResponse resp;
  StreamRequest sr;
  sr.method = req.method;
  sr.url = req.url;
  sr.headers = req.headers;
  // resp.status and resp.headers are set before the size check, and a transport error discards the
  // whole partial response.
  sr.onHeaders = [&](long status, int64_t length, const HttpHeaders& h) -> Status {
    resp.status = status;
    resp.headers = h;
    // An unknown length (-1) passes this check; the body callback then enforces the limit as the
    // bytes arrive.
    if (length > req.maxBody) return replyTooLarge(req.maxBody);
    return {};
  };
  sr.onBody = [&](const char* data, size_t n) -> Status {
    if (static_cast<int64_t>(resp.body.size() + n) > req.maxBody) return replyTooLarge(req.maxBody);
    resp.body.append(data, n);
    return {};
  };
  sr.body = req.body;
  sr.form = req.form;
  auto r = impl_->stream(sr);
  if (!r) return r.error();
  return resp;
}

// Both clients are allocated and never deleted, so they remain usable until the process ends,
// whatever order static destruction takes.
const Client& HTTPClient = *new Client({.http2 = true, .totalTimeoutMs = 15000});
const Client& DownloadClient =
    *new Client({.connectTimeoutMs = 15000, .keepAliveSecs = 30, .headerTimeoutMs = 30000, .noDataTimeoutMs = 30000});

Result<HttpResponse> httpDo(const HttpRequest& req) { return HTTPClient.Do(req); }

Error replyTooLarge(int64_t limit) {
  // Example: 16 MiB gives "16 MB"; 1500 bytes gives (1500 + 1023) >> 10 = 2 KB, rounded up.
  if (limit >= 1024 * 1024) return Error(strfmt("回复过大（超过 %lld MB）", static_cast<long long>(limit >> 20)));
  return Error(strfmt("回复过大（超过 %lld KB）", static_cast<long long>((limit + 1023) >> 10)));
}

Result<std::string> httpGetDirect(const std::string& rawURL, int64_t maxBody) {
  HttpRequest req;
  req.url = rawURL;
  req.maxBody = maxBody;
  auto r = HTTPClient.Do(req);
  if (!r) return r.error();
  // Only 200 is accepted, so a 204 or a 304 is an error here too.
  if (r->status != 200) return Error(strfmt("HTTP %ld: %s", r->status, rawURL.c_str()));
  return std::move(r->body);
}

namespace {

// Whether a failure with this status may pass on its own.
bool transientStatus(long status) { return status >= 500 || status == 408 || status == 429; }

}  // namespace

Result<std::string> httpGet(const std::string& rawURL, const std::string& sha1, int64_t maxBytes) {
  const std::vector<std::string> candidates = ToMirrors(rawURL);
  const int count = static_cast<int>(candidates.size());
  logLine(strfmt("httpGet: %d 个候选地址", count));
  std::string body;
  // Returns the byte count; body is shared across attempts and cleared at each one, so after
  // success it holds the successful candidate's bytes.
  auto attempt = [&](const std::string& url, size_t i) -> Result<int64_t> {
    logLine(strfmt("  尝试[%d/%d] %s", static_cast<int>(i) + 1, count, url.c_str()));
    auto start = Clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    body.clear();
    long status = 0;
    bool refused = false;  // by a callback below, which logged why
    // Marks the failure as already logged and keeps its own error kind, so a too-large reply is
    // not turned into a transient failure below.
    auto refuse = [&](const std::string& why, Error e) -> Status {
      logLine(strfmt("    失败 (%.1fs): %s", elapsed(), why.c_str()));
      refused = true;
      return e;
    };
    StreamRequest sr;
    sr.url = url;
    // A plain-http redirect is allowed only when the SHA-1 check will catch changed bytes.
    sr.allowPlainRedirect = !sha1.empty();
    // A status other than 200 ends the transfer before its body is read.
    sr.onHeaders = [&](long st, int64_t length, const HttpHeaders&) -> Status {
      status = st;
      if (st != 200)
        return refuse(strfmt("HTTP %ld", st), Error(strfmt("HTTP %ld: %s", st, url.c_str()),
                                                    transientStatus(st) ? ErrorKind::Transient : ErrorKind::Other));
      return length > maxBytes ? refuse("回复过大", Error::wrap(url, replyTooLarge(maxBytes))) : Status();
    };
    sr.onBody = [&](const char* data, size_t n) -> Status {
      if (static_cast<int64_t>(body.size() + n) > maxBytes)
        return refuse("回复过大", Error::wrap(url, replyTooLarge(maxBytes)));
      body.append(data, n);
      return {};
    };
    auto r = HTTPClient.Stream(sr);
    // Errors from the callbacks are returned unchanged; every other failure becomes Transient.
    if (!r && refused) return r.error();
    if (!r) {
      // No answer, or (with a 200 in hand) a body cut short: either may pass.
      logLine(strfmt(status == 200 ? "    读取失败 (%.1fs): %s" : "    失败 (%.1fs): %s", elapsed(),
                     r.error().message().c_str()));
      return Error(r.error().message(), ErrorKind::Transient);
    }
    if (!sha1.empty()) {
      Sha1 h;
      h.update(body.data(), body.size());
      // A mismatch fails this candidate with an error that is not marked Transient.
      if (h.hex() != sha1) {
        logLine(strfmt("    校验失败 (%.1fs): SHA1 不符", elapsed()));
        return Error(strfmt("SHA1 校验失败: %s", url.c_str()));
      }
    }
    logLine(strfmt("    成功 (%.1fs): %zu 字节", elapsed(), body.size()));
    return static_cast<int64_t>(body.size());
  };
  // On success, body holds the accepted document; otherwise the error that tryArranged reports is
  // returned.
  if (Status s = tryArranged(currentMirrorOrder().get(), candidates, kMetadataRetry, attempt); !s) return s.error();
  return body;
}

}  // namespace jev
