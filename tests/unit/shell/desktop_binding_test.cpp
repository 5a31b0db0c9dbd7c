// Which service holds the hotkey by display and desktop, and the hotkey written as each
// desktop's settings and kglobalaccel want it.
#include "shell/desktop_binding.hpp"

#include <gtest/gtest.h>

namespace {

using shell::ShortcutBackend;

base::Shortcut parsed(std::string_view text) {
  auto s = base::parse_shortcut(text);
  EXPECT_TRUE(s.has_value()) << text;
  return s.value_or(base::Shortcut{});
}

TEST(DesktopBinding, TheBackendFollowsTheDisplayAndTheDesktop) {
  struct Case {
    bool wayland;
    const char* desktop;
    bool kglobalaccel;
    ShortcutBackend expected;
  } cases[] = {
      // X11 grabs keys on every desktop, KDE's included.
      {false, "KDE", true, ShortcutBackend::X11Grab},
      {false, "GNOME", false, ShortcutBackend::X11Grab},
      {true, "KDE", true, ShortcutBackend::KGlobalAccel},
      {true, "kde", true, ShortcutBackend::KGlobalAccel},
      // KWin not serving it (an old or broken session): the user binds the key.
      {true, "KDE", false, ShortcutBackend::DesktopBinding},
      // A Plasma service running beside another compositor holds no keys there.
      {true, "sway", true, ShortcutBackend::DesktopBinding},
      {true, "ubuntu:GNOME", true, ShortcutBackend::DesktopBinding},
      {true, "", false, ShortcutBackend::DesktopBinding},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::choose_shortcut_backend(c.wayland, c.desktop, c.kglobalaccel), c.expected)
        << c.wayland << " " << c.desktop << " " << c.kglobalaccel;
  }
  EXPECT_EQ(shell::binding_desktop("ubuntu:GNOME"), "gnome");
  EXPECT_EQ(shell::binding_desktop("sway"), "sway");
  EXPECT_EQ(shell::binding_desktop("Hyprland"), "other");
}

TEST(DesktopBinding, TheKeyIsWrittenAsEachDesktopReadsIt) {
  const std::string command = "gapplication action com.zevrik.desktop capture";
  struct Case {
    const char* text;
    const char* key_name;
    const char* gnome;
    const char* sway;
  } cases[] = {
      {"PrintScreen", "Print", "Print", "bindsym Print exec "},
      {"Ctrl+Shift+S", "s", "<Control><Shift>s", "bindsym Ctrl+Shift+s exec "},
      // The modifiers in one order whatever the text's.
      {"Super+Shift+Alt+Ctrl+F5", "F5", "<Control><Alt><Shift><Super>F5",
       "bindsym Ctrl+Alt+Shift+Super+F5 exec "},
      {"Alt+S", "s", "<Alt>s", "bindsym Alt+s exec "},
  };
  for (const auto& c : cases) {
    const auto s = parsed(c.text);
    EXPECT_EQ(shell::gnome_accelerator(s.modifiers, c.key_name), c.gnome) << c.text;
    EXPECT_EQ(shell::sway_binding_line(s.modifiers, c.key_name, command), c.sway + command)
        << c.text;
  }
}

TEST(DesktopBinding, KglobalaccelGetsQtsKeyCodes) {
  struct Case {
    const char* text;
    std::optional<int> code;
  } cases[] = {
      {"PrintScreen", 0x01000009},
      {"Ctrl+Shift+S", 0x04000000 | 0x02000000 | 'S'},
      {"Alt+S", 0x08000000 | 'S'},
      {"Super+1", 0x10000000 | '1'},
      {"F12", 0x0100003b},
      {"Ctrl+Numpad5", 0x04000000 | 0x20000000 | '5'},
      {"Ctrl+Slash", 0x04000000 | '/'},
      {"AudioVolumeUp", 0x01000072},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::qt_key_code(parsed(c.text)), c.code) << c.text;
  // A keysym the table does not know has no code rather than a wrong one.
  EXPECT_EQ(shell::qt_key_code(base::Shortcut{0, 0xfe03}), std::nullopt);
}

}  // namespace
