// Program entry: output to the log file beside the executable, then the window.
#include "ui/app.h"

int main() { return jev::runApp(); }
