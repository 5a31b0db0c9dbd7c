#pragma once
// The synchronous settings commands; changing the hotkey registers it at once.
#include <expected>
#include <string>

#include "shell/app.hpp"

namespace app {

void get_settings_command(shell::App& app, shell::CommandCall& call);
void set_settings_command(shell::App& app, shell::CommandCall& call);
void use_fallback_hotkey_command(shell::App& app, shell::CommandCall& call);

// Registers and stores the fallback hotkey, answering it; on failure the previous hotkey is
// registered again and the error text answered. Runs on the event-loop thread.
std::expected<std::string, std::string> use_fallback_hotkey(shell::App& app);

inline constexpr const char* kFallbackHotkey = "Ctrl+Shift+S";

}  // namespace app
