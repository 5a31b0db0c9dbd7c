#pragma once
// Starts the desktop's keyboard-shortcut settings program found on PATH.
#include <expected>
#include <string>

namespace shell::linux_backend {

bool keyboard_settings_available();

// Starts the program as a fixed argument list, without a shell; does not wait for it.
std::expected<void, std::string> open_keyboard_settings();

}  // namespace shell::linux_backend
