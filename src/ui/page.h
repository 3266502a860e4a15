// The embedded page, joined from src/ui/page/ (shell.html and what it includes)
// and compiled in at build time.
#pragma once

namespace jev {
extern const char* const htmlContent;
}
