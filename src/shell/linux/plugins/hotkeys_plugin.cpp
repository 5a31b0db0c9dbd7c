#include <gio/gio.h>

#include "base/log.hpp"
#include "shell/linux/wayland/wayland_global_shortcuts.hpp"
#include "shell/linux/wayland/wayland_session.hpp"
#include "shell/linux/x11/x11_global_shortcuts.hpp"
#include "shell/plugins.hpp"

shell::Plugin shell::global_shortcut_plugin() {
  Plugin p{"global-shortcut", {}, {}};
  p.init = [](App& app) {
    if (linux_backend::on_wayland()) {
      static std::unique_ptr<linux_backend::WaylandGlobalShortcuts> on_wayland;
      GApplication* gapp = g_application_get_default();
      const char* id = gapp ? g_application_get_application_id(gapp) : nullptr;
      on_wayland = std::make_unique<linux_backend::WaylandGlobalShortcuts>(id ? id : "");
      app.platform().shortcuts = on_wayland.get();
      return;
    }
    static std::unique_ptr<linux_backend::X11GlobalShortcuts> service;
    auto made = linux_backend::X11GlobalShortcuts::create();
    if (!made) {
      // Registrations then fail with this text; the program still starts.
      base::log_error("global shortcuts unavailable: " + made.error());
      return;
    }
    service = std::move(*made);
    app.platform().shortcuts = service.get();
  };
  return p;
}
