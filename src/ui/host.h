// The webview host: a window showing the page, the bound functions the page
// can call, and the one UI thread on which calls and scripts run.
#pragma once

#include <functional>
#include <string>

#include "ui/binding.h"

namespace jev {

class Host {
 public:
  virtual ~Host() = default;  // destroys the window if it is still open

  // The native handle of the top-level window (nullptr for hosts without one).
  virtual void* windowHandle() = 0;
  // From the next page load on, window[name] exists in the page and returns a
  // promise (see binding.h). Call before the page is loaded.
  virtual void bind(Binding binding) = 0;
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
};

}  // namespace jev
