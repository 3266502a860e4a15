// Program entry: the launcher in its GTK window.
#include "ui/app.h"
#include "ui/gtk/gtk_host.h"
#include "ui/window_calls.h"

int main() {
  return jev::runApp([](const std::string& title) {
    return jev::openGtkWindow(title, {jev::reportStartFailure, jev::goOpenURL});
  });
}
