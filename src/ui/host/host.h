// The webview host: a window showing the page, the bound functions the page
// can call, and the one UI thread on which calls and scripts run.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ui/host/binding.h"

namespace jev {

// The answer to one bound call: the JSON text that resolves the page's
// promise, or (rejected) the short text that rejects it.
struct CallReply {
  bool rejected = false;
  std::string text;
};

class Host {
 public:
  virtual ~Host() = default;  // destroys the window if it is still open

  // The native handle of the top-level window (nullptr for hosts without one).
  virtual void* windowHandle() = 0;
  // From the next page load on, window[name] exists in the page and returns a
  // promise (see binding.h). Call before the page is loaded.
  void bind(Binding binding);
  // Every bound name, in the order bound.
  const std::vector<std::string>& boundNames() const { return names_; }

  // The one path of a bound call, whichever host carried it: the lookup (an
  // unknown name resolves to null), the argument check (a wrong count or type
  // rejects with a short text), the call and the result's encoding. A fault
  // inside the function is logged and answered with the error object
  // {"error":"内部错误: …"}, as a failed direct call is; it never escapes.
  // `done` gets the reply exactly once, on the UI thread: before call()
  // returns, or later through dispatch() for a function that answers from
  // background work. UI thread only.
  void call(std::string_view name, std::string_view jsonArgs, std::function<void(CallReply)> done) noexcept;

  virtual void navigate(const std::string& url) = 0;
  virtual void loadHTML(const std::string& html) = 0;
  // Runs a script in the page. UI thread only.
  virtual void evaluate(const std::string& js) = 0;
  // Queues `fn` to run on the UI thread. Any thread; queued functions run in
  // call order.
  virtual void dispatch(std::function<void()> fn) = 0;
  // Runs the UI loop on the calling thread until the window has closed.
  virtual void run() = 0;

  // Window controls asked for by the page. UI thread only. A host without a
  // window of its own ignores all but close().
  virtual void close() = 0;
  virtual void minimize() {}
  virtual void toggleMaximize() {}
  virtual void startDrag() {}
  virtual void startResize(int /*edge*/) {}
  // The file the user picks in the system's open dialog, "" when cancelled
  // or without a window. `label` names the files `patterns` ("*.mrpack")
  // let through. Modal: returns once the dialog is closed. UI thread only.
  virtual std::string pickFile(const std::string& /*label*/, const std::vector<std::string>& /*patterns*/) {
    return "";
  }

 protected:
  // The bound names changed: pages loaded from now on must define them all.
  virtual void namesChanged(const std::vector<std::string>& names) {}

 private:
  std::map<std::string, Binding, std::less<>> bindings_;
  std::vector<std::string> names_;
};

}  // namespace jev
