// Program entry: the launcher in its GTK window.
#include "ui/app.h"
#include "ui/host/gtk/gtk_host.h"

int main() { return jev::runApp(jev::openGtkWindow); }
