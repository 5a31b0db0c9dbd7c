#pragma once
// The tray icon on GtkStatusIcon (XEmbed), for trays without a StatusNotifierItem host:
// left click = activate, right click = the menu.
#include <gtk/gtk.h>

#include <expected>
#include <functional>
#include <string>

#include "shell/tray.hpp"

namespace shell::linux_backend {

class GtkTray {
 public:
  // Builds the icon, shown in an XEmbed tray only when visible. Main thread only.
  std::expected<void, std::string> build(TrayOptions options, bool visible);
  // Embeds the icon in the tray or takes it out again. Main thread only.
  void set_visible(bool visible);
  bool visible() const;
  // Called on the main thread each time a tray host has embedded the icon.
  void on_embedded(std::function<void()> embedded) { embedded_ = std::move(embedded); }

 private:
  static void on_embedded_changed(GObject*, GParamSpec*, gpointer self);
  static void on_popup(GtkStatusIcon*, guint button, guint time, gpointer self);
  static gboolean on_release(GtkStatusIcon*, GdkEventButton* event, gpointer self);
  static gboolean on_press(GtkStatusIcon*, GdkEventButton* event, gpointer self);

  TrayOptions options_;
  GtkStatusIcon* icon_ = nullptr;
  GtkWidget* menu_ = nullptr;
  std::function<void()> embedded_;
};

}  // namespace shell::linux_backend
