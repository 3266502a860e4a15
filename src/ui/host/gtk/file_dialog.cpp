#include "ui/host/gtk/file_dialog.h"

namespace jev {

std::string runOpenDialog(GtkWindow* parent, const std::string& label, const std::vector<std::string>& patterns) {
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new("选择文件", parent, GTK_FILE_CHOOSER_ACTION_OPEN, "打开", "取消");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  if (!patterns.empty()) {
    GtkFileFilter* filter = gtk_file_filter_new();  // owned by the chooser once added
    gtk_file_filter_set_name(filter, label.c_str());
    for (const std::string& p : patterns) gtk_file_filter_add_pattern(filter, p.c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
  }
  std::string path;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    // Only local files: a remote location has no path to read the pack from.
    if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      path = name;
      g_free(name);
    }
  }
  g_object_unref(dialog);
  return path;
}

}  // namespace jev
