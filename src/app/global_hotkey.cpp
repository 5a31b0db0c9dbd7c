/*
 * Registers the user's hotkey text on the event-loop thread and turns its presses into capture
 * tasks on the runtime.
 */
#include "app/global_hotkey.hpp"

#include "app/hotkey.hpp"
#include "capture/overlays.hpp"
#include "shell/main_thread.hpp"

namespace app {

std::optional<std::string> register_hotkey(shell::App& app, std::string_view text) {
  auto* shortcuts = app.platform().shortcuts;
  if (!shortcuts) return std::string("global shortcuts are not available on this display");
  std::optional<std::string> error;
  // The lambda writes error through a reference, and error is read only after run_on_main returns.
  shell::run_on_main([&] {
    error = register_hotkey(*shortcuts, text,
                            [&app](shell::ShortcutState state) { on_hotkey(app, state); });
  });
  return error;
}

void on_hotkey(shell::App& app, shell::ShortcutState state) {
  // Any state other than Released starts a capture.
  if (state == shell::ShortcutState::Released) return;
  shell::spawn_capture_task(app, [&app] { capture::capture_task(app); });
}

}  // namespace app
