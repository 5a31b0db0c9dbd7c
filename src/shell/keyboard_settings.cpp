/*
 * Matches names in a colon-separated XDG_CURRENT_DESKTOP value without regard to ASCII case, and
 * picks the program that opens the keyboard-shortcut settings. The first pass tries candidates
 * whose desktop the value names, the second tries the rest, and the first program that
 * find_program locates wins.
 */
#include "shell/keyboard_settings.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace shell {

namespace {

struct Candidate {
  std::string_view desktop;  // as XDG_CURRENT_DESKTOP names it
  std::string_view program;
  std::string_view argument;  // the page to open, or empty
};

constexpr std::array kCandidates = {
    Candidate{"GNOME", "gnome-control-center", "keyboard"},
    Candidate{"KDE", "systemsettings", "kcm_keys"},
    Candidate{"XFCE", "xfce4-keyboard-settings", ""},
    Candidate{"X-Cinnamon", "cinnamon-settings", "keyboard"},
    Candidate{"MATE", "mate-keybinding-properties", ""},
};

// Lengths must match too: "kde" equals "KDE", but "KDE5" does not.
bool same_name(std::string_view a, std::string_view b) {
  return std::ranges::equal(
      a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

// Tests each segment between colons in turn: for "ubuntu:GNOME", "ubuntu" fails, its prefix is
// dropped, and "GNOME" matches. An empty value names nothing.
bool names_desktop(std::string_view current, std::string_view desktop) {
  while (!current.empty()) {
    const auto colon = current.find(':');
    if (same_name(current.substr(0, colon), desktop)) return true;
    if (colon == std::string_view::npos) break;
    current.remove_prefix(colon + 1);
  }
  return false;
}

std::optional<std::vector<std::string>> keyboard_settings_command(
    std::string_view current_desktop,
    const std::function<std::optional<std::string>(std::string_view)>& find_program) {
  // Within a pass the table order decides, so for "KDE:GNOME" the GNOME program is still tried
  // first.
  for (const bool own_desktop : {true, false}) {
    for (const auto& c : kCandidates) {
      if (names_desktop(current_desktop, c.desktop) != own_desktop) continue;
      auto path = find_program(c.program);
      if (!path) continue;
      std::vector<std::string> argv{*path};
      if (!c.argument.empty()) argv.emplace_back(c.argument);
      return argv;
    }
  }
  return std::nullopt;
}

}  // namespace shell
