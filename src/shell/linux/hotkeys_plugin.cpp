#include "base/log.hpp"
#include "shell/linux/x11_global_shortcuts.hpp"
#include "shell/plugins.hpp"

namespace shell {

Plugin global_shortcut_plugin() {
  Plugin p{"global-shortcut", {}, {}};
  p.init = [](App& app) {
    static std::unique_ptr<X11GlobalShortcuts> service;
    auto made = X11GlobalShortcuts::create();
    if (!made) {
      // Registrations then fail with this text; the program still starts.
      log_error("global shortcuts unavailable: " + made.error());
      return;
    }
    service = std::move(*made);
    app.platform().shortcuts = service.get();
  };
  return p;
}

}  // namespace shell
