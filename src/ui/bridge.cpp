#include "ui/bridge.h"

#include <exception>
#include <mutex>

#include "core/json.h"
#include "base/log.h"
#include "base/text.h"
#include "ui/app_state.h"
#include "ui/host.h"

namespace jev {
namespace {
std::mutex hostMu;
Host* bridgeHost = nullptr;

std::string describe(std::exception_ptr p) {
  try {
    std::rethrow_exception(p);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}
}  // namespace

void setBridgeHost(Host* host) {
  std::lock_guard lock(hostMu);
  bridgeHost = host;
}

void pushJS(std::string js) {
  std::lock_guard lock(hostMu);
  if (!bridgeHost) return;
  Host* host = bridgeHost;
  try {
    host->dispatch([host, js = std::move(js)] {
      try {
        host->evaluate(js);
      } catch (...) {
        logLine("Eval panic: " + describe(std::current_exception()));
      }
    });
  } catch (...) {
    logLine("pushJS panic: " + describe(std::current_exception()));
  }
}

void uiLog(std::string_view s) {
  logLine(s);
  pushJS("window.onLog && window.onLog(" + jsonString(s) + ")");
}

void uiStatus(std::string_view s) { pushJS("window.onStatus && window.onStatus(" + jsonString(s) + ")"); }

void uiProgress(int pct, std::string_view name) {
  pushJS(strfmt("window.onProgress && window.onProgress(%d, %s)", pct, jsonString(name).c_str()));
}

void uiDone() { pushJS("window.onDone && window.onDone()"); }

std::string errorJSON(std::string_view message) { return "{\"error\":" + jsonString(message) + "}"; }

std::string errorJSON(const Error& e) { return errorJSON(e.message()); }


}  // namespace jev
