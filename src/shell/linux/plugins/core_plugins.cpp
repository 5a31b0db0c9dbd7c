#include "shell/linux/plugins/core_plugins.hpp"

namespace shell::linux_backend {

namespace {
OperationHandler window_action(WindowAction action) {
  return [action](App& app, CommandCall& call) {
    auto done = app.windows().control_window(call.window_label(), action);
    call.reply(done ? Reply::null() : Reply::fail_text(done.error()));
  };
}

// Every page receives every event; listening is only checked, as the pages ask for it.
void listen(App&, CommandCall& call) {
  auto event = call.read_string("event");
  call.reply(event ? Reply::null() : Reply::fail_text(event.error()));
}
}  // namespace

std::vector<Plugin> core_plugins() {
  Plugin event{"event", {}, {}};
  event.operations.emplace("listen", listen);
  event.operations.emplace("unlisten", listen);
  Plugin window{"window", {}, {}};
  window.operations.emplace("show", window_action(WindowAction::Show));
  window.operations.emplace("hide", window_action(WindowAction::Hide));
  window.operations.emplace("set_focus", window_action(WindowAction::Focus));
  std::vector<Plugin> plugins;
  plugins.push_back(std::move(event));
  plugins.push_back(std::move(window));
  return plugins;
}

}  // namespace shell::linux_backend
