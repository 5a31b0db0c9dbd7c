#include <gio/gio.h>

#include "base/log.hpp"
#include "shell/desktop_binding.hpp"
#include "shell/linux/wayland/kglobalaccel_shortcuts.hpp"
#include "shell/linux/wayland/wayland_global_shortcuts.hpp"
#include "shell/linux/wayland/wayland_session.hpp"
#include "shell/linux/x11/x11_global_shortcuts.hpp"
#include "shell/plugins.hpp"

namespace {
std::string app_id() {
  GApplication* gapp = g_application_get_default();
  const char* id = gapp ? g_application_get_application_id(gapp) : nullptr;
  return id ? id : "";
}

std::unique_ptr<shell::linux_backend::WaylandGlobalShortcuts> desktop_binding_service() {
  const char* desktop = g_getenv("XDG_CURRENT_DESKTOP");
  return std::make_unique<shell::linux_backend::WaylandGlobalShortcuts>(app_id(),
                                                                        desktop ? desktop : "");
}
}  // namespace

shell::Plugin shell::global_shortcut_plugin() {
  Plugin p{"global-shortcut", {}, {}};
  p.init = [](App& app) {
    using linux_backend::KGlobalAccelShortcuts;
    const bool wayland = linux_backend::on_wayland();
    const char* desktop = g_getenv("XDG_CURRENT_DESKTOP");
    switch (choose_shortcut_backend(wayland, desktop ? desktop : "",
                                    wayland && KGlobalAccelShortcuts::available())) {
      case ShortcutBackend::KGlobalAccel: {
        static std::unique_ptr<KGlobalAccelShortcuts> service;
        // Not the application id: the service takes a name ending in ".desktop" for a desktop
        // file's actions, which it runs itself instead of signalling the program.
        auto made = KGlobalAccelShortcuts::create("zevrik", "zevrik", desktop_binding_service());
        if (made) {
          service = std::move(*made);
          app.platform().shortcuts = service.get();
          return;
        }
        // The key can still be bound to the capture action in the desktop's settings.
        base::log_error("global shortcuts through kglobalaccel unavailable: " + made.error());
        [[fallthrough]];
      }
      case ShortcutBackend::DesktopBinding: {
        static std::unique_ptr<GlobalShortcuts> service;
        service = desktop_binding_service();
        app.platform().shortcuts = service.get();
        return;
      }
      case ShortcutBackend::X11Grab:
        break;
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
