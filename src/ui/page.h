// The embedded page (src/ui/page/index.html), compiled in at build time.
#pragma once

namespace jev {
extern const char* const htmlContent;
}
