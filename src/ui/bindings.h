// The functions the page can call, registered with the host in a fixed order.
#pragma once

#include <vector>

#include "ui/host/binding.h"

namespace jev {

class Host;

// Every bound function, in registration order. Window controls act on `host`.
std::vector<Binding> boundFunctions(Host& host);

// Binds every function of boundFunctions() to `host`; call before the page loads.
void registerBindings(Host& host);

}  // namespace jev
