#pragma once
// The user's hotkey: one global shortcut whose press starts a capture.
#include <optional>
#include <string>
#include <string_view>

#include "shell/app.hpp"
#include "shell/global_shortcuts.hpp"

namespace app {

// Makes text the program's only global shortcut with on_hotkey as its handler; the service's
// error text on failure. Runs the registration on the event-loop thread.
std::optional<std::string> register_hotkey(shell::App& app, std::string_view text);

// A press starts capture_task on the runtime; a release does nothing.
void on_hotkey(shell::App& app, shell::ShortcutState state);

}  // namespace app
