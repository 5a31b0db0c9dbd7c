// Launch at login: an XDG autostart entry that starts this very program with the login arguments.
#include <memory>

#include "shell/linux/autostart.hpp"
#include "shell/linux/gtk_host.hpp"
#include "shell/linux/process_control.hpp"
#include "shell/plugins.hpp"

// Follows the same state-and-operations pattern as launch_at_login_plugin, but init builds the
// Linux entry itself. The entry's name is the product name, or the identifier when that is empty,
// and it starts the current executable with login_args.
shell::Plugin shell::autostart_plugin(std::vector<std::string> login_args) {
  struct Entry {
    std::unique_ptr<linux_backend::LaunchAtLogin> entry;
    std::string error = "launch at login is not set up";
  };
  auto state = std::make_shared<Entry>();
  Plugin p{"autostart", {}, {}};
  p.init = [state, login_args = std::move(login_args)](App&) {
    const auto& context = linux_backend::Host::get().context();
    const std::string name =
        !context.product_name.empty() ? context.product_name : context.identifier;
    auto executable = linux_backend::current_executable();
    // Without an executable path no entry is made, and this error becomes the answer to every
    // later operation.
    if (!executable) {
      state->error = executable.error();
      return;
    }
    state->entry = std::make_unique<linux_backend::LaunchAtLogin>(name, *executable, login_args);
  };
  auto answer = [](CommandCall& call, const std::expected<void, std::string>& done) {
    call.reply(done ? Reply::null() : Reply::fail_text(done.error()));
  };
  // Replies with the boolean as JSON, or with the backend's error text.
  p.operations.emplace("is_enabled", [state](App&, CommandCall& call) {
    if (!state->entry) return call.reply(Reply::fail_text(state->error));
    auto on = state->entry->is_enabled();
    call.reply(on ? Reply::ok(nlohmann::json(*on)) : Reply::fail_text(on.error()));
  });
  // enable and disable reply with null on success, through answer.
  p.operations.emplace("enable", [state, answer](App&, CommandCall& call) {
    if (!state->entry) return call.reply(Reply::fail_text(state->error));
    answer(call, state->entry->enable());
  });
  p.operations.emplace("disable", [state, answer](App&, CommandCall& call) {
    if (!state->entry) return call.reply(Reply::fail_text(state->error));
    answer(call, state->entry->disable());
  });
  return p;
}
