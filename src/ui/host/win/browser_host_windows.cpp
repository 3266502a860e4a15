// The browser host serves the page over a POSIX loopback server that has no
// Windows port yet; on Windows JEV_HOST=browser says so and the program ends.
#include "ui/host/browser_host.h"

namespace jev {

struct BrowserHost::Impl {};

Result<std::unique_ptr<BrowserHost>> BrowserHost::start(int) {
  return Error("浏览器模式 (JEV_HOST=browser) 在 Windows 版中不可用");
}

BrowserHost::BrowserHost(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
BrowserHost::~BrowserHost() = default;
std::string BrowserHost::url() const { return ""; }
void BrowserHost::navigate(const std::string&) {}
void BrowserHost::loadHTML(const std::string&) {}
void BrowserHost::evaluate(const std::string&) {}
void BrowserHost::dispatch(std::function<void()>) {}
void BrowserHost::run() {}
void BrowserHost::close() {}
void BrowserHost::namesChanged(const std::vector<std::string>&) {}
std::string BrowserHost::pickFile(const std::string&, const std::vector<std::string>&) { return ""; }

}  // namespace jev
