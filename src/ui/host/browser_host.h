// The browser host: the page and its bound functions served over HTTP on
// 127.0.0.1, for tests and automation driving the launcher from a browser.
//
//   GET  /?token=T            the page, with the bridge script defining window[name]
//   POST /call/NAME?token=T   body: JSON array of arguments; 200 with the JSON
//                             result (null for no result or an unknown name),
//                             400 with a short text for wrong arguments
//   GET  /events?token=T      text/event-stream: every pushed script, in push
//                             order, as one "data:" event, to every open stream
//
// A request without the token, or whose Host or Origin is not this address,
// gets 403 on its head alone, before any body is read; bodies above 8 MiB get
// 413; connections that are idle or send their request too slowly are closed
// (see loopback_server.h). The log line with the token goes to a log file
// only this user can read. Calls and pushed scripts run one at a time on the thread that
// called run(): that thread is the UI thread.
#pragma once

#include <memory>
#include <string>

#include "base/error.h"
#include "ui/host/host.h"

namespace jev {

class BrowserHost : public Host {
 public:
  // Listens on 127.0.0.1:port (0: any free port) with a new random token.
  static Result<std::unique_ptr<BrowserHost>> start(int port);
  ~BrowserHost() override;  // stops serving and ends every event stream

  // http://127.0.0.1:PORT/?token=TOKEN
  std::string url() const;

  void* windowHandle() override { return nullptr; }
  // Serves the file behind a file: URL from now on.
  void navigate(const std::string& url) override;
  void loadHTML(const std::string& html) override;
  void evaluate(const std::string& js) override;
  void dispatch(std::function<void()> fn) override;
  void run() override;
  // Ends run(); there is no window.
  void close() override;
  // No dialog to show: the path in JEV_PICK_FILE, read at each call, so a
  // test or an automation names the file the "user" picks; "" without it.
  std::string pickFile(const std::string& label, const std::vector<std::string>& patterns) override;

  struct Impl;

 protected:
  void namesChanged(const std::vector<std::string>& names) override;

 private:
  explicit BrowserHost(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The script that defines window[name] for each bound name in a page served
// by the browser host, and applies the pushed scripts of the event stream.
std::string browserBridgeScript(const std::string& token, const std::vector<std::string>& names);

// `html` with `script` inserted as an inline script right after the opening
// <head> tag (at the very start when there is none), so it runs first.
std::string injectScript(const std::string& html, const std::string& script);

}  // namespace jev
