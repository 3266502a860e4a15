#include "ui/app.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/forge.h"
#include "core/fs.h"
#include "core/log_files.h"
#include "core/settings.h"
#include "core/window_theme.h"
#include "base/log.h"
#include "base/text.h"
#include "platform/file.h"
#include "platform/output.h"
#include "platform/paths.h"
#include "ui/bindings.h"
#include "ui/bridge.h"
#include "ui/host/browser_host.h"
#include "ui/host/page_file.h"
#include "ui/page.h"
#include "ui/window_calls.h"

namespace jev {
namespace {

constexpr const char* kAppName = "JEV Launcher";
constexpr const char* kAppVersion = JEV_VERSION;

std::atomic<bool> startFailed{false};

// From here on standard output and standard error append to the log file
// in the launcher's data directory; child processes (the game) inherit both.
// `privateLog` (the browser host writes its token there) makes the file
// readable by this user only.
void redirectOutput(bool privateLog) {
  if (platform::executablePath().empty()) return;
  std::string dir = dataDir();
  (void)makeDirs(dir);  // the user's data directory is new on an installed copy's first run
  std::string log = joinPath(dir, "jev-launcher.log");
  rotateLogFile(log);
  if (!platform::redirectOutputTo(log)) return;
  if (privateLog) (void)platform::setMode(log, 0600);
}

bool browserHostAsked() {
  const char* h = std::getenv("JEV_HOST");
  return h && std::strcmp(h, "browser") == 0;
}

Result<int> browserPort() {
  const char* p = std::getenv("JEV_BROWSER_PORT");
  if (!p || !*p) return 0;
  char* end = nullptr;
  long v = std::strtol(p, &end, 10);
  if (*end != '\0' || v < 0 || v > 65535) return Error(strfmt("JEV_BROWSER_PORT 无效: %s", p));
  return static_cast<int>(v);
}

Result<std::unique_ptr<Host>> openBrowserHost() {
  auto port = browserPort();
  if (!port) return port.error();
  auto host = BrowserHost::start(*port);
  if (!host) return host.error();
  return std::unique_ptr<Host>(std::move(*host));
}

// Writes the page to the temporary page file and opens it from there; the
// embedded text is the fallback.
void deliverPage(Host& host) {
  std::string path = writePageFile(platform::tempDir(), htmlContent);
  if (path.empty())
    host.loadHTML(htmlContent);
  else
    host.navigate(fileURL(path));
}

}  // namespace

void reportStartFailure(std::string_view message) {
  startFailed = true;
  logLine(message);
  platform::writeStartStderr("[JEV] " + std::string(message) + "\n");
}

int runApp(const OpenWindow& openWindow) {
  redirectOutput(browserHostAsked());
  removeStaleSettingsParts();
  removeInstallerLeftovers();
  // Page storage and caches in the launcher's data directory, like every
  // other file of the launcher.
  WindowServices services{reportStartFailure, goOpenURL,
                          platform::executablePath().empty() ? "" : joinPath(dataDir(), "webview"), LoadLightTheme()};
  auto host =
      browserHostAsked() ? openBrowserHost() : openWindow(strfmt("%s v%s", kAppName, kAppVersion), std::move(services));
  if (!host) {
    reportStartFailure(host.error().message());
    return 1;
  }
  setBridgeHost(host->get());
  registerBindings(**host);
  deliverPage(**host);
  (*host)->run();
  setBridgeHost(nullptr);
  host->reset();
  // An installer left running would go on writing into the game directory.
  endInstallers();
  // The window is gone, but background work may not be: a version list
  // still retrying its mirrors, a download, the watcher of a running game.
  // Those threads use the HTTP and TLS libraries, so the libraries' exit
  // handlers must not run under them. Every file is written whole or not
  // at all and every log line is already flushed: end here.
  std::fflush(nullptr);
  std::_Exit(startFailed ? 1 : 0);
}

}  // namespace jev
