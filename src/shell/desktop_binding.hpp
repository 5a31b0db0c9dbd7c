#pragma once
// Which service holds the hotkey on this desktop, and the hotkey in the forms the desktops'
// own shortcut settings write it.
#include <optional>
#include <string>
#include <string_view>

#include "base/shortcut_parse.hpp"

namespace shell {

// X11Grab: a passive grab on the X display. KGlobalAccel: KDE's shortcut service, which any
// program may ask for a key. DesktopBinding: the key is bound in the desktop's settings to the
// program's capture command (GNOME, wlroots and other Wayland desktops).
enum class ShortcutBackend { X11Grab, KGlobalAccel, DesktopBinding };

// current_desktop is XDG_CURRENT_DESKTOP; kglobalaccel says whether the session bus serves
// org.kde.kglobalaccel.
ShortcutBackend choose_shortcut_backend(bool on_wayland, std::string_view current_desktop,
                                        bool kglobalaccel);

// "gnome", "sway" or "other": whose instructions fit the desktop.
std::string binding_desktop(std::string_view current_desktop);

// key_name is the key's keysym name ("Print", "s"). GNOME: "<Control><Shift>s".
std::string gnome_accelerator(unsigned modifiers, std::string_view key_name);
// sway's configuration line: "bindsym Ctrl+Shift+s exec <command>".
std::string sway_binding_line(unsigned modifiers, std::string_view key_name,
                              std::string_view command);

// The Qt key code (key and modifier bits) that kglobalaccel stores for the shortcut; none for
// a key without one.
std::optional<int> qt_key_code(const base::Shortcut& shortcut);

}  // namespace shell
