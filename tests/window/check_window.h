// The GTK window host as a window check opens it: the launcher's bound
// functions registered and the bridge pushing to it, both undone by close().
#pragma once

#include <cstdio>
#include <memory>

#include "ui/bindings.h"
#include "ui/bridge.h"
#include "ui/host/gtk/gtk_host.h"

struct CheckWindow {
  std::unique_ptr<jev::Host> host;  // null when the window could not open (said on stderr)

  explicit CheckWindow(const char* title) {
    auto opened = jev::openGtkWindow(title, {});
    if (!opened) {
      std::fprintf(stderr, "window failed: %s\n", opened.error().message().c_str());
      return;
    }
    host = std::move(*opened);
    jev::setBridgeHost(host.get());
    jev::registerBindings(*host);
  }
  ~CheckWindow() { close(); }
  CheckWindow(const CheckWindow&) = delete;
  CheckWindow& operator=(const CheckWindow&) = delete;

  void close() {
    if (!host) return;
    jev::setBridgeHost(nullptr);
    host.reset();
  }
};
