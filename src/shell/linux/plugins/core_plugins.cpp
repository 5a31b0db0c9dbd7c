/*
 * Builds the shell's two built-in plugins. "event" gets listen and unlisten, which register or
 * drop the calling window's label for a named event on the host, on the main thread. "window" gets
 * show, hide and set_focus, each a closure over one WindowAction that is applied to the caller's
 * own window.
 */
#include "shell/linux/plugins/core_plugins.hpp"

#include <string>

#include "shell/linux/gtk/gtk_host.hpp"
#include "shell/main_thread.hpp"

namespace shell::linux_backend {

namespace {
OperationHandler window_action(WindowAction action) {
  // The action is captured by value, so this one factory serves all three window operations; a
  // failed control_window sends its error text back to the page.
  return [action](App& app, CommandCall& call) {
    auto done = app.windows().control_window(call.window_label(), action);
    call.reply(done ? Reply::null() : Reply::fail_text(done.error()));
  };
}

// The host delivers each event to the pages that listen to it.
void listen_or_unlisten(CommandCall& call, bool listen) {
  auto event = call.read_string("event");
  // A missing or non-string event name answers with the read's error and registers nothing on the
  // host.
  if (!event) return call.reply(Reply::fail_text(event.error()));
  const std::string label = call.window_label();
  run_on_main([&] { Host::get().listen_to_event(label, *event, listen); });
  call.reply(Reply::null());
}
void listen(App&, CommandCall& call) { listen_or_unlisten(call, true); }
void unlisten(App&, CommandCall& call) { listen_or_unlisten(call, false); }
}  // namespace

std::vector<Plugin> core_plugins() {
  Plugin event{"event", {}, {}};
  event.operations.emplace("listen", listen);
  event.operations.emplace("unlisten", unlisten);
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
