#pragma once
// The desktop's own keyboard-shortcut settings, which stand in for the Windows settings page
// that the settings tab offers when the hotkey cannot be registered.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// The address the pages open for the keyboard settings.
inline constexpr std::string_view kKeyboardSettingsUrl = "ms-settings:keyboard";

// Whether current_desktop (XDG_CURRENT_DESKTOP, names separated by ':') names desktop, in any case.
bool names_desktop(std::string_view current_desktop, std::string_view desktop);

// The command line that opens the keyboard-shortcut settings: the program of a desktop named in
// current_desktop (XDG_CURRENT_DESKTOP, names separated by ':') first, then any other known one;
// none when find_program finds none. find_program answers a program's full path, or nothing.
std::optional<std::vector<std::string>> keyboard_settings_command(
    std::string_view current_desktop,
    const std::function<std::optional<std::string>(std::string_view)>& find_program);

}  // namespace shell
