#pragma once
// The tray icon and its menu: capture, the main window's tabs, the diagnostic capture, quit.
#include <expected>
#include <string>

#include "shell/app.hpp"
#include "shell/tray.hpp"

namespace app {

std::expected<void, std::string> build_tray(shell::App& app);

void on_tray_menu(shell::App& app, const std::string& id);
void on_tray_click(shell::App& app, const shell::TrayIconEvent& event);

// Every monitor's capture as a PNG on the Desktop, with a notification of the outcome; runs on
// the runtime.
void diagnostic_capture(shell::App& app);

}  // namespace app
