/*
 * Brings the main window forward on a route, including for a second start of the program. It also
 * turns the main window's close into a hide, so the window remains to be shown again.
 */
#include "app/main_window.hpp"

#include <nlohmann/json.hpp>

#include "capture/overlays.hpp"

namespace app {

void show_main(shell::App& app, const std::string& route) {
  auto& windows = app.windows();
  // Without a main window, nothing is emitted or shown.
  if (!windows.find_window(state::kMainLabel)) return;
  // The page learns its tab before the window becomes visible; every failure is dropped.
  (void)app.events().emit_app_event("navigate", nlohmann::json(route).dump());
  (void)windows.control_window(state::kMainLabel, shell::WindowAction::Show);
  (void)windows.control_window(state::kMainLabel, shell::WindowAction::Unminimize);
  (void)windows.control_window(state::kMainLabel, shell::WindowAction::Focus);
}

void on_second_instance(shell::App& app, std::vector<std::string>, std::string) {
  // The second start's arguments and folder are ignored; it always opens the recent tab.
  show_main(app, "recent");
}

void on_window_event(shell::App& app, const std::string& label, shell::WindowEvent& event) {
  // Overlays see every window event first, the main window's included.
  capture::on_overlay_window_event(app, label, event.kind);
  if (event.kind != shell::WindowEventKind::CloseRequested || label != state::kMainLabel) return;
  event.prevent_close = true;
  (void)app.windows().control_window(state::kMainLabel, shell::WindowAction::Hide);
}

}  // namespace app
