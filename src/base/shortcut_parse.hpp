#pragma once
// Shortcut texts: modifiers and one key joined by "+", e.g. "PrintScreen", "Ctrl+Shift+S".
// Names are case-insensitive; blanks around a name are ignored.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace base {

enum Modifier : unsigned {
  kModCtrl = 1u << 0,
  kModShift = 1u << 1,
  kModAlt = 1u << 2,
  kModSuper = 1u << 3,
};

struct Shortcut {
  unsigned modifiers = 0;  // Modifier bits
  // The key as an X keysym value (letters lower case); other backends map it to their codes.
  std::uint32_t keysym = 0;

  bool operator==(const Shortcut&) const = default;
};

// Modifiers: Ctrl/Control, Shift, Alt/Option, Super/Meta/Win/Cmd/Command, CommandOrControl.
// Keys: A-Z, 0-9, F1-F24, named keys (PrintScreen, Enter, Space, ArrowUp, PageDown, ...),
// the DOM forms KeyA and Digit1, Numpad0-9 and the usual punctuation names.
std::expected<Shortcut, std::string> parse_shortcut(std::string_view text);

}  // namespace base
