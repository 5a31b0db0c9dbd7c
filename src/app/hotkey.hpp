#pragma once
// Makes one hotkey text the program's only global shortcut.
#include <optional>
#include <string>
#include <string_view>

#include "shell/global_shortcuts.hpp"

namespace app {

// Unregisters every shortcut, then registers text with handler. Returns the service's
// error text on failure, when no shortcut at all is left registered. Logs nothing.
// Called on the event-loop thread.
std::optional<std::string> register_hotkey(shell::GlobalShortcuts& shortcuts, std::string_view text,
                                           shell::ShortcutHandler handler);

}  // namespace app
