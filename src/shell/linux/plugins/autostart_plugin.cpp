// Launch at login: an XDG autostart entry that starts this very program with the login arguments.
#include <memory>

#include "shell/launch_at_login.hpp"
#include "shell/linux/gtk/gtk_host.hpp"
#include "shell/linux/plugins/autostart.hpp"
#include "shell/linux/plugins/process_control.hpp"
#include "shell/plugins.hpp"

shell::Plugin shell::autostart_plugin(std::vector<std::string> login_args) {
  return launch_at_login_plugin([login_args = std::move(login_args)](App&)
                                    -> std::expected<std::unique_ptr<LaunchAtLogin>, std::string> {
    const auto& context = linux_backend::Host::get().context();
    // The identifier stands in whenever the product name is empty, and the chosen name is handed
    // to the autostart entry.
    const std::string name =
        !context.product_name.empty() ? context.product_name : context.identifier;
    // If the running program's path cannot be found, that becomes the factory's error and no entry
    // object is made.
    auto executable = linux_backend::current_executable();
    if (!executable) return std::unexpected(executable.error());
    return std::make_unique<linux_backend::XdgAutostart>(name, *executable, login_args);
  });
}
