#pragma once
// The global-shortcut service: system-wide key combinations with a handler each.
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

enum class ShortcutState { Pressed, Released };

using ShortcutHandler = std::function<void(ShortcutState)>;

// Where no program may take a key itself (most Wayland desktops), the registered hotkey is the
// user's preference, and the desktop's own settings must bind the key to the program's command.
struct DesktopBinding {
  std::string desktop;  // "gnome", "sway" or "other": which instructions fit
  std::string hotkey;   // the registered text
  std::string command;  // what the desktop's binding runs
  std::string line;     // the exact text to add: sway's config line, elsewhere the command
  // Whether the desktop runs the command on that key; none when the program cannot tell.
  std::optional<bool> bound;
  bool can_add = false;  // add_desktop_binding can make the binding
};

// Every call happens on the event-loop thread; handlers are called there too.
class GlobalShortcuts {
 public:
  virtual ~GlobalShortcuts() = default;

  // Releases every shortcut registered through this service.
  virtual std::expected<void, std::string> unregister_all() = 0;

  // Parses text (see shortcut_parse.hpp) and grabs the combination system-wide. Fails with
  // a text when it does not parse, is already registered here, or another program holds it.
  virtual std::expected<void, std::string> register_shortcut(std::string_view text,
                                                             ShortcutHandler handler) = 0;

  // How the user binds the registered hotkey where the service cannot take the key; none when
  // registering took it (or nothing is registered).
  virtual std::optional<DesktopBinding> desktop_binding() const { return std::nullopt; }

  // Makes the desktop's binding of the registered hotkey, replacing an earlier one of ours.
  virtual std::expected<void, std::string> add_desktop_binding() {
    return std::unexpected(std::string("this desktop's bindings cannot be added by a program"));
  }
};

}  // namespace shell
