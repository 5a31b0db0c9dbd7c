// Keys and the pointer of KWin, for tests, through its fake-input protocol (which KWin grants
// every client when started with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1). Reads commands from its
// arguments, in order:
//   kwin-input move X Y | down | up | drag X1 Y1 X2 Y2 | key NAME[+NAME...] | sleep MS ...
// Positions are absolute in the output layout; keys are pressed in order and released in
// reverse (Return, Escape, Print, ctrl+shift+s).
#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fake-input-client.h>

#include "wl_helper.hpp"

namespace {
org_kde_kwin_fake_input* g_input = nullptr;

// Binds the interface only when offered at version 4 or newer, and always asks for exactly 4.
void global(void*, wl_registry* registry, std::uint32_t name, const char* iface,
            std::uint32_t version) {
  if (std::strcmp(iface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4) {
    g_input = static_cast<org_kde_kwin_fake_input*>(
        wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
  }
}
void global_remove(void*, wl_registry*, std::uint32_t) {}
constexpr wl_registry_listener kRegistry{global, global_remove};

int key_code(const std::string& name) {
  static const std::map<std::string, int> named{
      {"return", KEY_ENTER},   {"escape", KEY_ESC},      {"print", KEY_SYSRQ},
      {"ctrl", KEY_LEFTCTRL},  {"shift", KEY_LEFTSHIFT}, {"alt", KEY_LEFTALT},
      {"super", KEY_LEFTMETA}, {"space", KEY_SPACE},     {"tab", KEY_TAB}};
  // Names reach here already lower-cased by main, so "Return" and "return" both match.
  if (auto it = named.find(name); it != named.end()) return it->second;
  // Letters in the order of the keyboard's rows, as evdev numbers them.
  static const std::string rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static const int starts[] = {KEY_Q, KEY_A, KEY_Z};
  for (int r = 0; r < 3; ++r) {
    // The size check keeps multi-letter names such as "as" from matching a run of letters in a
    // row. Evdev numbers the letters of each row one after another, so "s" sits one past KEY_A.
    if (auto at = rows[r].find(name); name.size() == 1 && at != std::string::npos) {
      return starts[r] + static_cast<int>(at);
    }
  }
  return -1;
}
}  // namespace

int main(int argc, char** argv) {
  wl_display* display = connect_for_globals("kwin-input", kRegistry);
  if (!display) return 1;
  // If no fake-input global at version 4 was bound while connecting, the run ends with status 1
  // before any input is sent.
  if (!g_input) {
    std::fprintf(stderr, "kwin-input: the compositor has no fake input (version 4)\n");
    return 1;
  }
  org_kde_kwin_fake_input_authenticate(g_input, "kwin-input", "end-to-end tests");
  // Each event is followed by a roundtrip, so it reaches the compositor before the next command or
  // sleep starts.
  auto sync = [&] { wl_display_roundtrip(display); };
  auto move = [&](int x, int y) {
    org_kde_kwin_fake_input_pointer_motion_absolute(g_input, wl_fixed_from_int(x),
                                                    wl_fixed_from_int(y));
    sync();
  };
  auto button = [&](bool down) {
    org_kde_kwin_fake_input_button(
        g_input, BTN_LEFT,
        down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
    sync();
  };
  for (int i = 1; i < argc; ++i) {
    const std::string cmd = argv[i];
    // A command missing its numbers falls through to the error branch and exits with 2.
    if (cmd == "move" && i + 2 < argc) {
      move(std::atoi(argv[i + 1]), std::atoi(argv[i + 2]));
      i += 2;
    } else if (cmd == "down" || cmd == "up") {
      button(cmd == "down");
    } else if (cmd == "sleep" && i + 1 < argc) {
      pause_ms(std::atoi(argv[++i]));
    } else if (cmd == "drag" && i + 4 < argc) {
      drag_by_hand(std::atoi(argv[i + 1]), std::atoi(argv[i + 2]), std::atoi(argv[i + 3]),
                   std::atoi(argv[i + 4]), move, button);
      i += 4;
    } else if (cmd == "key" && i + 1 < argc) {
      // Every name is resolved before any key is pressed, so an unknown name exits with 2 without
      // leaving keys held down.
      std::vector<int> codes;
      std::stringstream names(argv[++i]);
      for (std::string name; std::getline(names, name, '+');) {
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const int code = key_code(name);
        if (code < 0) {
          std::fprintf(stderr, "kwin-input: no key '%s'\n", name.c_str());
          return 2;
        }
        codes.push_back(code);
      }
      for (int code : codes) {
        org_kde_kwin_fake_input_keyboard_key(g_input, static_cast<std::uint32_t>(code),
                                             WL_KEYBOARD_KEY_STATE_PRESSED);
        sync();
      }
      // Releasing in reverse keeps modifiers such as ctrl+shift held until the last key is
      // released.
      for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
        org_kde_kwin_fake_input_keyboard_key(g_input, static_cast<std::uint32_t>(*it),
                                             WL_KEYBOARD_KEY_STATE_RELEASED);
        sync();
      }
    } else {
      std::fprintf(stderr, "kwin-input: cannot read '%s'\n", argv[i]);
      return 2;
    }
  }
  org_kde_kwin_fake_input_destroy(g_input);
  // The roundtrip sends the destroy request before the connection closes.
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}
