#pragma once
// The main window: shown only through show_main, on a route of the main page.
#include <string>
#include <vector>

#include "shell/app.hpp"
#include "state/window_labels.hpp"

namespace app {

void show_main(shell::App& app, const std::string& route);

void on_second_instance(shell::App& app, std::vector<std::string> args, std::string cwd);

// Closing the main window hides it; every other window closes normally.
void on_window_event(shell::App& app, const std::string& label, shell::WindowEvent& event);

}  // namespace app
