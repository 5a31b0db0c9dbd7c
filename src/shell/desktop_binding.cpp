/*
 * Decides which mechanism holds the hotkey from the session type, XDG_CURRENT_DESKTOP and whether
 * KDE's shortcut service is present. It also renders one shortcut, modifier bits plus a key, in
 * the text forms that GNOME and sway settings use and as the integer that kglobalaccel stores.
 * Both text forms walk the same modifier table, so modifiers always come out in that table's
 * order. qt_key_code maps the X keysym through a private lookup, then ORs in Qt's modifier bits,
 * and answers nothing when the lookup has no entry.
 */
#include "shell/desktop_binding.hpp"

#include <array>
#include <cstdint>
#include <utility>

#include "shell/keyboard_settings.hpp"

namespace shell {

// Any non-Wayland session grabs on X. On Wayland, KGlobalAccel needs both the service and KDE in
// the desktop list, and every other case falls to a desktop binding.
ShortcutBackend choose_shortcut_backend(bool on_wayland, std::string_view current_desktop,
                                        bool kglobalaccel) {
  if (!on_wayland) return ShortcutBackend::X11Grab;
  // KDE's service also runs beside other desktops (a Plasma program started there): it holds
  // keys only inside KWin.
  if (kglobalaccel && names_desktop(current_desktop, "KDE")) return ShortcutBackend::KGlobalAccel;
  return ShortcutBackend::DesktopBinding;
}

// The first match wins, without regard to case: "GNOME:sway" gives "gnome", and a list naming
// neither gives "other".
std::string binding_desktop(std::string_view current_desktop) {
  if (names_desktop(current_desktop, "GNOME")) return "gnome";
  if (names_desktop(current_desktop, "sway")) return "sway";
  return "other";
}

namespace {
struct ModifierName {
  unsigned bit;
  std::string_view gnome;
  std::string_view sway;
};
// Fixes the output order as Ctrl, Alt, Shift, Super, whatever order the user typed the modifiers
// in.
constexpr std::array kModifierNames = {
    ModifierName{base::kModCtrl, "<Control>", "Ctrl"},
    ModifierName{base::kModAlt, "<Alt>", "Alt"},
    ModifierName{base::kModShift, "<Shift>", "Shift"},
    ModifierName{base::kModSuper, "<Super>", "Super"},
};
}  // namespace

// Tokens join with no separator: Ctrl and Shift with key "s" give "<Control><Shift>s", and no
// modifiers give the bare key name.
std::string gnome_accelerator(unsigned modifiers, std::string_view key_name) {
  std::string out;
  for (const auto& m : kModifierNames) {
    if (modifiers & m.bit) out += m.gnome;
  }
  return out + std::string(key_name);
}

// Alt and Super with key "Print" and command "cap" give "bindsym Alt+Super+Print exec cap"; the
// command is appended as given, without quoting.
std::string sway_binding_line(unsigned modifiers, std::string_view key_name,
                              std::string_view command) {
  std::string keys;
  for (const auto& m : kModifierNames) {
    if (modifiers & m.bit) keys += std::string(m.sway) + "+";
  }
  return "bindsym " + keys + std::string(key_name) + " exec " + std::string(command);
}

namespace {
// Qt's key values (Qt::Key) and modifier bits (Qt::KeyboardModifier).
constexpr int kQtShift = 0x02000000;
constexpr int kQtCtrl = 0x04000000;
constexpr int kQtAlt = 0x08000000;
constexpr int kQtMeta = 0x10000000;
constexpr int kQtKeypad = 0x20000000;

// X keysym -> Qt key, for the keys the shortcut grammar names.
constexpr std::pair<std::uint32_t, int> kNamedKeys[] = {
    {0xff61, 0x01000009},      // Print
    {0xff1b, 0x01000000},      // Escape
    {0xff09, 0x01000001},      // Tab
    {0xff08, 0x01000003},      // Backspace
    {0xff0d, 0x01000004},      // Return
    {0xff63, 0x01000006},      // Insert
    {0xffff, 0x01000007},      // Delete
    {0xff13, 0x01000008},      // Pause
    {0xff50, 0x01000010},      // Home
    {0xff57, 0x01000011},      // End
    {0xff51, 0x01000012},      // Left
    {0xff52, 0x01000013},      // Up
    {0xff53, 0x01000014},      // Right
    {0xff54, 0x01000015},      // Down
    {0xff55, 0x01000016},      // PageUp
    {0xff56, 0x01000017},      // PageDown
    {0xffe5, 0x01000024},      // CapsLock
    {0xff7f, 0x01000025},      // NumLock
    {0xff14, 0x01000026},      // ScrollLock
    {0xff67, 0x01000055},      // Menu
    {0x1008ff11, 0x01000070},  // VolumeDown
    {0x1008ff12, 0x01000071},  // VolumeMute
    {0x1008ff13, 0x01000072},  // VolumeUp
    {0x1008ff14, 0x01000080},  // MediaPlay
    {0x1008ff15, 0x01000081},  // MediaStop
    {0x1008ff16, 0x01000082},  // MediaPrevious
    {0x1008ff17, 0x01000083},  // MediaNext
    {0xff8d, 0x01000005 | kQtKeypad},
    {0xffab, '+' | kQtKeypad},
    {0xffad, '-' | kQtKeypad},
    {0xffaa, '*' | kQtKeypad},
    {0xffaf, '/' | kQtKeypad},
    {0xffae, '.' | kQtKeypad},
};

// Lowercase letters fold to uppercase, so 's' (0x73) becomes 0x53, and other printable ASCII
// passes unchanged. The two keysym ranges map by offset: 0xffb3 gives '3' with the keypad bit.
// Anything else is searched for in kNamedKeys.
std::optional<int> qt_key(std::uint32_t keysym) {
  if (keysym >= 'a' && keysym <= 'z') return static_cast<int>(keysym - 'a' + 'A');
  if (keysym >= 0x20 && keysym <= 0x7e) return static_cast<int>(keysym);
  if (keysym >= 0xffbe && keysym <= 0xffd5) return 0x01000030 + static_cast<int>(keysym - 0xffbe);
  if (keysym >= 0xffb0 && keysym <= 0xffb9)
    return ('0' + static_cast<int>(keysym - 0xffb0)) | kQtKeypad;
  for (const auto& [sym, key] : kNamedKeys) {
    if (sym == keysym) return key;
  }
  return std::nullopt;
}
}  // namespace

// Ctrl+Shift on 's' gives 0x53 | kQtShift | kQtCtrl, which is 0x06000053; Super sets Qt's Meta
// bit.
std::optional<int> qt_key_code(const base::Shortcut& shortcut) {
  auto key = qt_key(shortcut.keysym);
  if (!key) return std::nullopt;
  int code = *key;
  if (shortcut.modifiers & base::kModShift) code |= kQtShift;
  if (shortcut.modifiers & base::kModCtrl) code |= kQtCtrl;
  if (shortcut.modifiers & base::kModAlt) code |= kQtAlt;
  if (shortcut.modifiers & base::kModSuper) code |= kQtMeta;
  return code;
}

}  // namespace shell
