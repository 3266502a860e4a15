// The page's alert, confirm and prompt as the launcher's own dialogs: titled
// "JEV Launcher", with the buttons "确定" and "取消", instead of the web
// engine's default dialog named after the page's address.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace jev {

// The web view's "script-dialog" handler; `parent` is the GtkWindow the dialog
// belongs to. Blocks until the player answers.
gboolean onScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer parent);

}  // namespace jev
