#pragma once
// The keys of shortcut texts (base/shortcut_parse.hpp names them by X keysym) as Windows
// virtual-key codes and hotkey modifiers.
#include <cstdint>
#include <optional>

namespace shell::win32_backend {

// None for a key Windows has no code for on this keyboard layout.
std::optional<unsigned> virtual_key(std::uint32_t keysym);
// MOD_CONTROL, MOD_SHIFT, MOD_ALT and MOD_WIN for the shortcut's modifier bits.
unsigned hotkey_modifiers(unsigned modifiers);

}  // namespace shell::win32_backend
