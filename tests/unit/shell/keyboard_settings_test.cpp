// Which program opens the keyboard-shortcut settings, by desktop and by what is installed.
#include "shell/keyboard_settings.hpp"

#include <gtest/gtest.h>

#include <set>

namespace {

using Argv = std::optional<std::vector<std::string>>;

Argv choose(std::string_view desktop, std::set<std::string, std::less<>> installed) {
  return shell::keyboard_settings_command(
      desktop, [&](std::string_view program) -> std::optional<std::string> {
        if (!installed.contains(program)) return std::nullopt;
        return "/usr/bin/" + std::string(program);
      });
}

TEST(KeyboardSettings, TheDesktopsOwnProgramComesFirstThenAnyKnownOne) {
  const std::set<std::string, std::less<>> all = {"gnome-control-center", "systemsettings",
                                                  "xfce4-keyboard-settings", "cinnamon-settings",
                                                  "mate-keybinding-properties"};
  struct Case {
    const char* desktop;
    std::set<std::string, std::less<>> installed;
    Argv expected;
  } cases[] = {
      {"XFCE", all, std::vector<std::string>{"/usr/bin/xfce4-keyboard-settings"}},
      {"KDE", all, std::vector<std::string>{"/usr/bin/systemsettings", "kcm_keys"}},
      {"ubuntu:GNOME", all, std::vector<std::string>{"/usr/bin/gnome-control-center", "keyboard"}},
      {"x-cinnamon", all, std::vector<std::string>{"/usr/bin/cinnamon-settings", "keyboard"}},
      // openbox and the like have no settings of their own: any installed one will do.
      {"",
       {"xfce4-keyboard-settings"},
       std::vector<std::string>{"/usr/bin/xfce4-keyboard-settings"}},
      {"openbox",
       {"mate-keybinding-properties", "systemsettings"},
       std::vector<std::string>{"/usr/bin/systemsettings", "kcm_keys"}},
      // The desktop's program missing: another one rather than nothing.
      {"GNOME",
       {"xfce4-keyboard-settings"},
       std::vector<std::string>{"/usr/bin/xfce4-keyboard-settings"}},
      // A name that only contains a desktop's name is not that desktop.
      {"XFCE4-extra",
       {"gnome-control-center", "xfce4-keyboard-settings"},
       std::vector<std::string>{"/usr/bin/gnome-control-center", "keyboard"}},
      {"GNOME", {}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(choose(c.desktop, c.installed), c.expected) << c.desktop;
}

}  // namespace
