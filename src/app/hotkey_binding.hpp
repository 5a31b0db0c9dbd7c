#pragma once
// The desktop's binding of the hotkey, where the program cannot take the key itself: what the
// settings tab shows the user to add, whether it is there, and the program adding it.
#include <nlohmann/json.hpp>
#include <optional>

#include "shell/app.hpp"
#include "shell/global_shortcuts.hpp"

namespace app {

// {desktop, hotkey, command, line, bound (true, false or null), canAdd}; null without a binding.
nlohmann::ordered_json binding_to_json(const std::optional<shell::DesktopBinding>& binding);

// Answers the binding record, or null where registering takes the key.
void hotkey_binding_command(shell::App& app, shell::CommandCall& call);
// Adds the binding to the desktop's settings and answers the binding record afresh.
void add_hotkey_binding_command(shell::App& app, shell::CommandCall& call);

}  // namespace app
