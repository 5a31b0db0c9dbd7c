#pragma once
// The tray icon as a StatusNotifierItem on the session bus, its menu exported with
// com.canonical.dbusmenu. Hosts (KDE Plasma, GNOME's AppIndicator support, most panels) show it
// once the item is registered with org.kde.StatusNotifierWatcher.
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libdbusmenu-glib/server.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "shell/tray.hpp"

namespace shell::linux_backend {

inline constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";

class SniItem {
 public:
  SniItem() = default;
  SniItem(const SniItem&) = delete;
  SniItem& operator=(const SniItem&) = delete;

  // Exports the item and its menu and takes a bus name of its own. icon_pngs are larger pictures
  // of the options' icon. Main thread only.
  std::expected<void, std::string> start(
      GDBusConnection* bus, std::string id, const TrayOptions& options,
      const std::vector<std::span<const std::uint8_t>>& icon_pngs);

  // Asks the watcher to show the item; done gets an empty text once it has, else the error.
  void register_with_watcher(std::function<void(const std::string& error)> done);

  const std::string& bus_name() const { return bus_name_; }

 private:
  static void on_method(GDBusConnection*, const gchar* sender, const gchar* path,
                        const gchar* interface, const gchar* method, GVariant* parameters,
                        GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const gchar* sender, const gchar* path,
                                   const gchar* interface, const gchar* property, GError** error,
                                   gpointer self);
  std::expected<void, std::string> export_menu();
  void emit_click();
  void popup_menu(int x, int y);

  GDBusConnection* bus_ = nullptr;
  std::string id_;
  std::string bus_name_;
  TrayOptions options_;
  GVariant* pixmaps_ = nullptr;  // a(iiay), kept for every read of IconPixmap
  DbusmenuServer* menu_server_ = nullptr;
  GtkWidget* popup_ = nullptr;  // our own menu for ContextMenu, built when first asked for
};

}  // namespace shell::linux_backend
