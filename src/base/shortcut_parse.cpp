/*
 * Turns a "+"-joined shortcut text into modifier bits and one X keysym. parse_shortcut walks the
 * tokens left to right, trims and lower-cases each, and tries modifier names before key names; a
 * modifier may appear once, the key must be the final token, and a modifier in last place is
 * refused. key_of tries a single letter or digit, the KeyX and DigitN forms, F1 to F24, numpad
 * digits, then the named-key table, taking the first that matches.
 */
#include "base/shortcut_parse.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <utility>

namespace base {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string_view trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Several names share a bit, so "Ctrl+Control+X" counts as a repeated modifier; "commandorcontrol"
// and "cmdorctrl" mean Ctrl here.
std::optional<unsigned> modifier_of(const std::string& name) {
  static constexpr std::pair<std::string_view, unsigned> kModifiers[] = {
      {"ctrl", kModCtrl},      {"control", kModCtrl}, {"commandorcontrol", kModCtrl},
      {"cmdorctrl", kModCtrl}, {"shift", kModShift},  {"alt", kModAlt},
      {"option", kModAlt},     {"super", kModSuper},  {"meta", kModSuper},
      {"win", kModSuper},      {"cmd", kModSuper},    {"command", kModSuper},
      {"windows", kModSuper},
  };
  for (const auto& [n, bit] : kModifiers) {
    if (n == name) return bit;
  }
  return std::nullopt;
}

// X keysym values from keysymdef.h / XF86keysym.h.
constexpr std::pair<std::string_view, std::uint32_t> kNamedKeys[] = {
    {"printscreen", 0xff61},
    {"print", 0xff61},
    {"prtsc", 0xff61},
    {"escape", 0xff1b},
    {"esc", 0xff1b},
    {"enter", 0xff0d},
    {"return", 0xff0d},
    {"tab", 0xff09},
    {"space", 0x0020},
    {"backspace", 0xff08},
    {"delete", 0xffff},
    {"del", 0xffff},
    {"insert", 0xff63},
    {"home", 0xff50},
    {"end", 0xff57},
    {"pageup", 0xff55},
    {"pagedown", 0xff56},
    {"arrowleft", 0xff51},
    {"arrowup", 0xff52},
    {"arrowright", 0xff53},
    {"arrowdown", 0xff54},
    {"left", 0xff51},
    {"up", 0xff52},
    {"right", 0xff53},
    {"down", 0xff54},
    {"pause", 0xff13},
    {"scrolllock", 0xff14},
    {"capslock", 0xffe5},
    {"numlock", 0xff7f},
    {"minus", 0x002d},
    {"equal", 0x003d},
    {"comma", 0x002c},
    {"period", 0x002e},
    {"slash", 0x002f},
    {"backslash", 0x005c},
    {"semicolon", 0x003b},
    {"quote", 0x0027},
    {"backquote", 0x0060},
    {"bracketleft", 0x005b},
    {"bracketright", 0x005d},
    {"-", 0x002d},
    {"=", 0x003d},
    {",", 0x002c},
    {".", 0x002e},
    {"/", 0x002f},
    {"\\", 0x005c},
    {";", 0x003b},
    {"'", 0x0027},
    {"`", 0x0060},
    {"[", 0x005b},
    {"]", 0x005d},
    {"numpadadd", 0xffab},
    {"numpadsubtract", 0xffad},
    {"numpadmultiply", 0xffaa},
    {"numpaddivide", 0xffaf},
    {"numpaddecimal", 0xffae},
    {"numpadenter", 0xff8d},
    {"numadd", 0xffab},
    {"numsub", 0xffad},
    {"nummult", 0xffaa},
    {"numdiv", 0xffaf},
    {"numdec", 0xffae},
    {"audiovolumeup", 0x1008ff13},
    {"audiovolumedown", 0x1008ff11},
    {"audiovolumemute", 0x1008ff12},
    {"volumeup", 0x1008ff13},
    {"volumedown", 0x1008ff11},
    {"volumemute", 0x1008ff12},
    {"mediaplaypause", 0x1008ff14},
    {"mediaplay", 0x1008ff14},
    {"mediastop", 0x1008ff15},
    {"mediatracknext", 0x1008ff17},
    {"mediatrackprevious", 0x1008ff16},
    {"medianexttrack", 0x1008ff17},
    {"mediaprevtrack", 0x1008ff16},
    {"contextmenu", 0xff67},
    {"menu", 0xff67},
};

// n for names like "f12" or "numpad7" with the given prefix and a decimal suffix.
std::optional<int> numbered(const std::string& name, std::string_view prefix) {
  // A bare prefix gives nullopt, so "f" alone falls to key_of's single-character case and becomes
  // the letter f.
  if (!name.starts_with(prefix) || name.size() == prefix.size()) return std::nullopt;
  const char* first = name.data() + prefix.size();
  const char* last = name.data() + name.size();
  // "f01" is refused; "f0" passes here but fails the F-key range in key_of.
  if (*first == '0' && last - first > 1) return std::nullopt;  // no "F01"
  int n = 0;
  auto [end, ec] = std::from_chars(first, last, n);
  if (ec != std::errc() || end != last) return std::nullopt;
  return n;
}

std::optional<std::uint32_t> key_of(const std::string& name) {
  // Names are lower-cased already, so this yields the lower-case letter or digit's own character
  // code, e.g. "7" gives 0x37.
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
    return static_cast<std::uint32_t>(name[0]);  // letters are already lower case
  }
  // "keya" gives 'a'; "keyA" cannot reach here because the name is lower-cased.
  if (name.size() == 4 && name.starts_with("key") &&
      std::isalpha(static_cast<unsigned char>(name[3]))) {
    return static_cast<std::uint32_t>(name[3]);
  }
  if (name.size() == 6 && name.starts_with("digit") &&
      std::isdigit(static_cast<unsigned char>(name[5]))) {
    return static_cast<std::uint32_t>(name[5]);
  }
  // F1 gives 0xffbe and F12 gives 0xffbe + 11 = 0xffc9.
  if (auto n = numbered(name, "f"); n && *n >= 1 && *n <= 24) {
    return 0xffbe + static_cast<std::uint32_t>(*n - 1);
  }
  // "numpad7" gives 0xffb7; "num7" is accepted too, while "numpad7" fails under "num" because
  // "pad7" is not a number.
  for (std::string_view prefix : {"numpad", "num"}) {
    if (auto n = numbered(name, prefix); n && *n <= 9)
      return 0xffb0 + static_cast<std::uint32_t>(*n);
  }
  for (const auto& [n, keysym] : kNamedKeys) {
    if (n == name) return keysym;
  }
  return std::nullopt;
}

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

}  // namespace

std::expected<Shortcut, std::string> parse_shortcut(std::string_view text) {
  // Blank-only text is reported as empty, not as a missing key name.
  if (trim(text).empty()) return std::unexpected(std::string("empty shortcut"));
  Shortcut shortcut;
  bool have_key = false;
  std::string_view rest = text;
  while (true) {
    const auto plus = rest.find('+');
    // substr with npos takes the whole remainder for the last token.
    const std::string_view token = trim(rest.substr(0, plus));
    const bool last = plus == std::string_view::npos;
    // "Ctrl++S" or a trailing "+" gives an empty token, so "+" itself cannot be named as a key.
    if (token.empty()) {
      return std::unexpected("missing key name in shortcut " + quoted(text));
    }
    // Checked before the token is looked up, so in "S+Ctrl" the "Ctrl" is refused even though it
    // is a valid modifier.
    if (have_key) {
      return std::unexpected("the key must come last in shortcut " + quoted(text));
    }
    const std::string name = lower(token);
    if (auto bit = modifier_of(name)) {
      if (last) return std::unexpected("no key after the modifiers in shortcut " + quoted(text));
      // The test is on the bit, so "Cmd+Meta+S" is refused as Meta given twice.
      if ((shortcut.modifiers & *bit) != 0) {
        return std::unexpected("modifier " + quoted(token) + " given twice in shortcut " +
                               quoted(text));
      }
      shortcut.modifiers |= *bit;
    } else if (auto keysym = key_of(name)) {
      shortcut.keysym = *keysym;
      have_key = true;
    } else {
      return std::unexpected("unknown key " + quoted(token) + " in shortcut " + quoted(text));
    }
    if (last) break;
    rest.remove_prefix(plus + 1);
  }
  // Reached only after the last token was taken as a key, so every returned Shortcut holds a
  // keysym.
  return shortcut;
}

}  // namespace base
