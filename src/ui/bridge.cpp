/*
 * Routes native pushes to one host: pushJS hands each script to the host's dispatch, whose job
 * evaluates it, and every exception is logged rather than raised.
 */
#include "ui/bridge.h"

#include <exception>
#include <mutex>

#include "base/log.h"
#include "ui/host/host.h"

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
  // hostMu stays held through dispatch, so setBridgeHost(nullptr) cannot return while a push is
  // still handing a job to the old host.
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

}  // namespace jev
