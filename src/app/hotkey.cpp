/*
 * Replaces every global shortcut with one hotkey and passes back the service's error text.
 */
#include "app/hotkey.hpp"

#include <utility>

namespace app {

std::optional<std::string> register_hotkey(shell::GlobalShortcuts& shortcuts, std::string_view text,
                                           shell::ShortcutHandler handler) {
  // A failed unregister returns at once, so the new text is never tried.
  if (auto cleared = shortcuts.unregister_all(); !cleared) return cleared.error();
  if (auto registered = shortcuts.register_shortcut(text, std::move(handler)); !registered) {
    return registered.error();
  }
  return std::nullopt;
}

}  // namespace app
