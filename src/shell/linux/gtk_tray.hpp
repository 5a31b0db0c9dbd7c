#pragma once
// The tray icon on GtkStatusIcon (XEmbed): left click = activate, right click = the menu.
#include <gtk/gtk.h>

#include <memory>

#include "shell/tray.hpp"

namespace shell::linux_backend {

class GtkTray final : public Tray {
 public:
  std::expected<void, std::string> build_tray(TrayOptions options) override;

 private:
  static void on_popup(GtkStatusIcon*, guint button, guint time, gpointer self);
  static gboolean on_release(GtkStatusIcon*, GdkEventButton* event, gpointer self);
  static gboolean on_press(GtkStatusIcon*, GdkEventButton* event, gpointer self);

  TrayOptions options_;
  GtkStatusIcon* icon_ = nullptr;
  GtkWidget* menu_ = nullptr;
};

}  // namespace shell::linux_backend
