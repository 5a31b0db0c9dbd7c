/*
 * Builds a GtkMenu from the entries: an empty id gives a separator, and any other id gives a
 * labelled item whose activation passes that id to on_menu.
 */
#include "shell/linux/tray/gtk_tray_menu.hpp"

namespace shell::linux_backend {

namespace {
struct ItemData {
  std::function<void(const std::string&)> on_menu;
  std::string id;
};
}  // namespace

std::expected<GtkWidget*, std::string> build_gtk_tray_menu(
    const std::vector<TrayMenuEntry>& entries, std::function<void(const std::string&)> on_menu) {
  GtkWidget* menu = gtk_menu_new();
  // Sinks the floating reference so the caller holds the one strong reference; the failure path
  // drops it, and the items appended so far go with the menu.
  g_object_ref_sink(menu);
  for (const auto& entry : entries) {
    GtkWidget* item = entry.id.empty() ? gtk_separator_menu_item_new()
                                       : gtk_menu_item_new_with_label(entry.text.c_str());
    if (!item) {
      g_object_unref(menu);
      return std::unexpected("cannot build the menu item " + entry.id);
    }
    if (!entry.id.empty()) {
      // Each item owns its own copy of on_menu and its id, deleted by the closure's destroy notify
      // when the handler goes.
      g_signal_connect_data(
          item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer p) {
            auto* d = static_cast<ItemData*>(p);
            if (d->on_menu) d->on_menu(d->id);
          }),
          new ItemData{on_menu, entry.id},
          [](gpointer p, GClosure*) { delete static_cast<ItemData*>(p); }, GConnectFlags{});
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  gtk_widget_show_all(menu);
  return menu;
}

}  // namespace shell::linux_backend
