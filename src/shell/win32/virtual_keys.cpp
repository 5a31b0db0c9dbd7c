/*
 * Maps X keysyms to virtual-key codes. Letter, digit, function and keypad-digit ranges are worked
 * out by arithmetic, named keys come from a fixed table, and printable punctuation is looked up in
 * the current keyboard layout. Modifier bits map one by one to the hotkey flags.
 */
#include "shell/win32/virtual_keys.hpp"

#include <windows.h>

#include <utility>

#include "base/shortcut_parse.hpp"

namespace shell::win32_backend {

namespace {

// The table is searched in order and the first match wins; two keysyms may share one virtual key.
constexpr std::pair<std::uint32_t, unsigned> kNamed[] = {
    {0xff61, VK_SNAPSHOT},
    {0xff1b, VK_ESCAPE},
    {0xff0d, VK_RETURN},
    {0xff8d, VK_RETURN},  // Windows tells the keypad's Enter apart only by a flag
    {0xff09, VK_TAB},
    {0x0020, VK_SPACE},
    {0xff08, VK_BACK},
    {0xffff, VK_DELETE},
    {0xff63, VK_INSERT},
    {0xff50, VK_HOME},
    {0xff57, VK_END},
    {0xff55, VK_PRIOR},
    {0xff56, VK_NEXT},
    {0xff51, VK_LEFT},
    {0xff52, VK_UP},
    {0xff53, VK_RIGHT},
    {0xff54, VK_DOWN},
    {0xff13, VK_PAUSE},
    {0xff14, VK_SCROLL},
    {0xffe5, VK_CAPITAL},
    {0xff7f, VK_NUMLOCK},
    {0xff67, VK_APPS},
    {0xffab, VK_ADD},
    {0xffad, VK_SUBTRACT},
    {0xffaa, VK_MULTIPLY},
    {0xffaf, VK_DIVIDE},
    {0xffae, VK_DECIMAL},
    {0x1008ff13, VK_VOLUME_UP},
    {0x1008ff11, VK_VOLUME_DOWN},
    {0x1008ff12, VK_VOLUME_MUTE},
    {0x1008ff14, VK_MEDIA_PLAY_PAUSE},
    {0x1008ff15, VK_MEDIA_STOP},
    {0x1008ff17, VK_MEDIA_NEXT_TRACK},
    {0x1008ff16, VK_MEDIA_PREV_TRACK},
};

}  // namespace

std::optional<unsigned> virtual_key(std::uint32_t keysym) {
  // Letter virtual keys equal the uppercase ASCII codes, so 'q' (0x71) gives 0x51.
  if (keysym >= 'a' && keysym <= 'z') return keysym - 'a' + 'A';
  // Digit virtual keys equal their ASCII codes.
  if (keysym >= '0' && keysym <= '9') return keysym;
  // This covers 24 function keys. For example, 0xffbe + 4 gives VK_F1 + 4, which is VK_F5.
  if (keysym >= 0xffbe && keysym < 0xffbe + 24) return VK_F1 + (keysym - 0xffbe);
  if (keysym >= 0xffb0 && keysym <= 0xffb9) return VK_NUMPAD0 + (keysym - 0xffb0);
  for (const auto& [sym, vk] : kNamed) {
    if (sym == keysym) return vk;
  }
  // Punctuation sits on different keys in different layouts: ask the current one.
  if (keysym > 0x20 && keysym < 0x7f) {
    const SHORT scan = VkKeyScanW(static_cast<wchar_t>(keysym));
    // The low byte is the virtual key. The high byte, the shift state, is dropped, so a character
    // typed with Shift maps to its unshifted key. A result of -1 means the layout lacks the
    // character.
    if (scan != -1) return static_cast<unsigned>(scan & 0xff);
  }
  return std::nullopt;
}

unsigned hotkey_modifiers(unsigned modifiers) {
  // Each modifier bit is tested on its own, and unknown bits are ignored.
  unsigned out = 0;
  if (modifiers & base::kModCtrl) out |= MOD_CONTROL;
  if (modifiers & base::kModShift) out |= MOD_SHIFT;
  if (modifiers & base::kModAlt) out |= MOD_ALT;
  if (modifiers & base::kModSuper) out |= MOD_WIN;
  return out;
}

}  // namespace shell::win32_backend
