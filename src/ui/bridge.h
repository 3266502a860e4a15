// Native to page: every pushed event goes through pushJS onto the UI thread.
// A bound call finds here all it answers the page with: the events
// (page_events.h) and the error object (binding.h).
#pragma once

#include <string>

#include "ui/host/binding.h"
#include "ui/page_events.h"

namespace jev {

class Host;

// Makes `host` the target of pushes (nullptr: pushes have no effect).
void setBridgeHost(Host* host);

// Evaluates `js` in the page on the UI thread, in call order. Any thread.
// Without a host it does nothing; failures are logged, never raised.
void pushJS(std::string js);

}  // namespace jev
