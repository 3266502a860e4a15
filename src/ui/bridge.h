// Native to page: every pushed event goes through pushJS onto the UI thread.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace jev {

class Host;

// Makes `host` the target of pushes (nullptr: pushes have no effect).
void setBridgeHost(Host* host);

// Evaluates `js` in the page on the UI thread, in call order. Any thread.
// Without a host it does nothing; failures are logged, never raised.
void pushJS(std::string js);

// Logs "[JEV] s" and pushes window.onLog(s).
void uiLog(std::string_view s);
void uiStatus(std::string_view s);
void uiProgress(int pct, std::string_view name);
void uiDone();

// {"error": message} as JSON text.
std::string errorJSON(const Error& e);
std::string errorJSON(std::string_view message);

}  // namespace jev
