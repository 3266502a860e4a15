// The two shared HTTP clients and the metadata fetches built on them.
//
// HTTPClient serves metadata and API calls: 15 s for the whole request,
// HTTP/2 where the server offers it. DownloadClient serves file transfers:
// no whole-request limit, 15 s to connect, 30 s from request to response
// headers, 30 s at most without body data once the headers are in (a stalled
// server fails the attempt instead of holding it for ever), TCP keep-alive
// every 30 s, HTTP/1.1 only (each concurrent transfer
// has a connection of its own). Both take proxies from the environment
// (http_proxy, HTTPS_PROXY, NO_PROXY), follow up to 10 redirects, keep at most
// 200 idle connections for at most 90 s, send no cookies and no extra headers.
// A redirect from https to plain http is refused unless the request allows it
// (only transfers whose body is checked against a known SHA-1 do).
//
// Test seams read on every request: JEV_CONNECT_TO ("host:port:addr:port"
// entries, comma-separated, as curl's --connect-to), JEV_CA_FILE (a PEM
// bundle trusted in addition to the system's) and JEV_NO_DATA_MS (replaces the
// no-data limit of clients that have one). Certificates are always checked,
// against one trust store shared by every connection (tls_share.h).
//
// Everything here may be called from any thread at once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "core/cancel.h"

namespace jev {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// One part of a multipart/form-data body.
struct FormPart {
  std::string name;
  std::string data;
  std::string fileName;     // set for a file part
  std::string contentType;  // "": libcurl's choice
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;
  std::string body;
  // When not empty, the body instead of `body`: multipart/form-data with a
  // random boundary, Content-Type set to match.
  std::vector<FormPart> form;
  // The largest response body read into memory; a larger one (announced or
  // arriving) ends the request with a "too large" error.
  int64_t maxBody = 16 * 1024 * 1024;
};

struct HttpResponse {
  long status = 0;
  std::string body;
  // Headers of the final response (after redirects), names as sent (lower
  // case over HTTP/2): compare names without regard to case.
  HttpHeaders headers;
};

// A transfer whose body is handed over piece by piece instead of collected.
struct StreamRequest {
  std::string method = "GET";  // "GET" or "HEAD"
  std::string url;
  HttpHeaders headers;
  std::string body;            // sent for methods other than GET and HEAD
  std::vector<FormPart> form;  // replaces `body` when not empty (see HttpRequest)
  // Once, when the final response's headers are complete. `contentLength` is
  // -1 when the server gives none. An error aborts the transfer and is returned.
  std::function<Status(long status, int64_t contentLength, const HttpHeaders& headers)> onHeaders;
  // Each body piece, at most 256 KiB. An error aborts the transfer and is returned.
  std::function<Status(const char* data, size_t size)> onBody;
  // Whether an https request may follow a redirect to plain http: only when
  // the body is verified against a SHA-1 known beforehand.
  bool allowPlainRedirect = false;
  // The job's cancel flag; null: the calling thread's (currentCancel). A set
  // flag ends the transfer within a second with cancelledError().
  CancelFlag cancel;
};

// How a streamed transfer ended.
struct StreamResult {
  long status = 0;             // final status, 0 when none arrived
  int64_t contentLength = -1;  // announced length of the final response
  int64_t received = 0;        // body bytes handed to onBody
};

class Client {
 public:
  struct Settings {
    bool http2 = false;
    long totalTimeoutMs = 0;    // 0: none
    long connectTimeoutMs = 0;  // 0: library default
    long keepAliveSecs = 0;     // 0: platform default
    long headerTimeoutMs = 0;   // request sent -> response headers; 0: none
    long noDataTimeoutMs = 0;   // longest gap without body data after the headers; 0: none
  };

  explicit Client(Settings s);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Sends the request and collects the whole response. Fails only on
  // transport errors (connection, TLS, time limit, broken body); any status
  // is a response.
  Result<HttpResponse> Do(const HttpRequest& req) const;

  // Sends the request and streams the body to the callbacks. Fails on
  // transport errors and with the callbacks' own errors.
  Result<StreamResult> Stream(const StreamRequest& req) const;

  struct Impl;

 private:
  Impl* impl_;
};

extern const Client& HTTPClient;
extern const Client& DownloadClient;

// Fetches a document through the mirror candidates of `rawURL` (mirror 1..3,
// then upstream), logging each try; returns the first body answered with 200
// that is at most `maxBytes` and, when `sha1` is given, has that SHA-1 (a body that
// does not is a failed candidate). When every candidate failed and some
// failure may pass (no connection, 5xx, 408, 429, a broken body), the round is
// repeated after a short pause, three rounds at most. When all fail, the
// upstream's error of the last round. A body over `maxBytes` fails its
// candidate with a "too large" error that is not tried again.
inline constexpr int64_t kMaxDocumentBytes = 64 * 1024 * 1024;
Result<std::string> httpGet(const std::string& rawURL, const std::string& sha1 = "",
                            int64_t maxBytes = kMaxDocumentBytes);

// Fetches `rawURL` alone with HTTPClient: no mirrors, no retries, no logging.
// A status other than 200 is the error "HTTP %d: %s"; a body over `maxBody`
// is an error too.
Result<std::string> httpGetDirect(const std::string& rawURL, int64_t maxBody = 16 * 1024 * 1024);

// The error of a reply larger than `limit` bytes.
Error replyTooLarge(int64_t limit);

// A general request on HTTPClient (for API and sign-in calls).
Result<HttpResponse> httpDo(const HttpRequest& req);

}  // namespace jev
