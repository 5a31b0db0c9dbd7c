#pragma once
// The synchronous settings commands; changing the hotkey registers it at once.
#include "shell/app.hpp"

namespace app {

void get_settings_command(shell::App& app, shell::CommandCall& call);
void set_settings_command(shell::App& app, shell::CommandCall& call);
void use_fallback_hotkey_command(shell::App& app, shell::CommandCall& call);

inline constexpr const char* kFallbackHotkey = "Ctrl+Shift+S";

}  // namespace app
