#pragma once
// The tray menu as a GtkMenu, shared by the XEmbed icon and the StatusNotifierItem's own popup.
#include <gtk/gtk.h>

#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "shell/tray.hpp"

namespace shell::linux_backend {

// The caller owns the returned menu (already ref-sunk); on_menu gets the chosen item's id.
std::expected<GtkWidget*, std::string> build_gtk_tray_menu(
    const std::vector<TrayMenuEntry>& entries, std::function<void(const std::string&)> on_menu);

}  // namespace shell::linux_backend
