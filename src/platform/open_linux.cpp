/*
 * Tries xdg-open, then gio open, each started detached; the error is returned only when both fail,
 * and it carries both messages.
 */
#include "base/text.h"
#include "platform/open.h"
#include "platform/process.h"

namespace jev::platform {

Status openWithDesktop(const std::string& target) {
  Status xdg = spawnDetached("xdg-open", {target}, "");
  if (xdg) return {};
  Status gio = spawnDetached("gio", {"open", target}, "");
  if (gio) return {};
  return Error(strfmt("无法启动 xdg-open: %s; gio: %s", xdg.error().message().c_str(), gio.error().message().c_str()));
}

}  // namespace jev::platform
