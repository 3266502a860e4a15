#include "ui/host/gtk/script_dialog.h"

namespace jev {

gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer parent) {
  WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  // Leaving the page is the engine's business (the page never asks).
  if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) return FALSE;

  GtkWidget* box = gtk_message_dialog_new(
      GTK_WINDOW(parent), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
      webkit_script_dialog_get_message(dialog));
  // A title bar of its own: the main window has none, and without a window
  // manager nothing else would draw the title.
  GtkWidget* bar = gtk_header_bar_new();
  gtk_header_bar_set_title(GTK_HEADER_BAR(bar), "JEV Launcher");
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), FALSE);
  gtk_widget_show(bar);
  gtk_window_set_titlebar(GTK_WINDOW(box), bar);
  gtk_window_set_title(GTK_WINDOW(box), "JEV Launcher");
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT) gtk_dialog_add_button(GTK_DIALOG(box), "取消", GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(box), "确定", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);

  GtkWidget* entry = nullptr;
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), webkit_script_dialog_prompt_get_default_text(dialog));
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_box_pack_end(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box))), entry, FALSE, FALSE, 0);
    gtk_widget_show(entry);
  }

  bool ok = gtk_dialog_run(GTK_DIALOG(box)) == GTK_RESPONSE_OK;
  if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM) webkit_script_dialog_confirm_set_confirmed(dialog, ok);
  // A prompt left without text answers null, as cancelling should.
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT && ok)
    webkit_script_dialog_prompt_set_text(dialog, gtk_entry_get_text(GTK_ENTRY(entry)));
  gtk_widget_destroy(box);
  return TRUE;
}

}  // namespace jev
