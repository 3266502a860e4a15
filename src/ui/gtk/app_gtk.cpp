/*
 * Prints a message to standard error and returns exit status 1.
 */
#include <cstdio>

#include "ui/app.h"

namespace jev {

int runApp() {
  std::fputs("JEV Launcher: the window host is not built yet\n", stderr);
  return 1;
}

}  // namespace jev
