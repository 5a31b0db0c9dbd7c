#pragma once
// The settings record, reached through the application handle.
#include <optional>
#include <string>

#include "app/settings.hpp"
#include "shell/app.hpp"

namespace zevrik {

Settings load_settings(shell::App& app);
std::optional<std::string> save_settings(shell::App& app, const Settings& settings);

// The synchronous settings commands.
void get_settings_command(shell::App& app, shell::CommandCall& call);
void set_settings_command(shell::App& app, shell::CommandCall& call);
void use_fallback_hotkey_command(shell::App& app, shell::CommandCall& call);

inline constexpr const char* kFallbackHotkey = "Ctrl+Shift+S";

}  // namespace zevrik
