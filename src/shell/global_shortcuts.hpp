#pragma once
// The global-shortcut service: system-wide key combinations with a handler each.
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace shell {

enum class ShortcutState { Pressed, Released };

using ShortcutHandler = std::function<void(ShortcutState)>;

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
};

}  // namespace shell
