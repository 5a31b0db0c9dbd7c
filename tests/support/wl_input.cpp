// Drives a virtual pointer (wlr-virtual-pointer) and a virtual keyboard (virtual-keyboard) on the
// compositor of $WAYLAND_DISPLAY, for tests:
//   wl-input <layout width> <layout height> <named pipe>
// makes both devices at once, says "ready", then reads lines "ID command..." from the pipe and
// answers each on standard output with "ID ok" or "ID failed: why" once the compositor has taken
// it. A compositor loses the first events of a device made along with them, and sway hands a
// window keys only from a keyboard that existed before the window took the focus: a test keeps
// these two devices for its whole run and sends input when a state says so.
// Commands: move X Y | down | up | drag X1 Y1 X2 Y2 | key NAME[+NAME...] | type TEXT | sleep MS
// Positions are absolute in the output layout (whose size the first two arguments give); key
// names are XKB key names (Return, Escape, ctrl+s), pressed in order and released in reverse;
// type sends the text's characters, with Shift where the layout needs it.
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <virtual-keyboard-unstable-v1-client.h>
#include <wlr-virtual-pointer-unstable-v1-client.h>

#include "wl_helper.hpp"

namespace {
zwlr_virtual_pointer_manager_v1* g_pointers = nullptr;
zwp_virtual_keyboard_manager_v1* g_keyboards = nullptr;
wl_seat* g_seat = nullptr;

void global(void*, wl_registry* registry, std::uint32_t name, const char* iface, std::uint32_t) {
  if (std::strcmp(iface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
    g_pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
  } else if (std::strcmp(iface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
    g_keyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
  } else if (std::strcmp(iface, wl_seat_interface.name) == 0 && !g_seat) {
    g_seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  }
}
void global_remove(void*, wl_registry*, std::uint32_t) {}
constexpr wl_registry_listener kRegistry{global, global_remove};

std::uint32_t now_ms() {
  using namespace std::chrono;
  return static_cast<std::uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

constexpr std::pair<const char*, const char*> kModifiers[] = {
    {"ctrl", "Control_L"}, {"shift", "Shift_L"}, {"alt", "Alt_L"}, {"super", "Super_L"}};

// A key of the layout and whether it needs Shift (its second level).
struct KeyOf {
  xkb_keycode_t code = XKB_KEYCODE_INVALID;
  bool shifted = false;
};

class Input {
 public:
  Input(wl_display* display, std::uint32_t width, std::uint32_t height)
      : display_(display), width_(width), height_(height) {}

  // An empty text when the command ran, else why not; `at` moves past its arguments.
  std::string run(const std::vector<std::string>& args, std::size_t& at) {
    const std::string& cmd = args[at];
    auto has = [&](std::size_t n) { return at + n < args.size(); };
    auto number = [&](std::size_t n) { return std::atoi(args[at + n].c_str()); };
    if (cmd == "move" && has(2)) {
      move(number(1), number(2));
      at += 2;
    } else if (cmd == "down" || cmd == "up") {
      button(cmd == "down");
    } else if (cmd == "sleep" && has(1)) {
      pause_ms(number(1));
      at += 1;
    } else if (cmd == "drag" && has(4)) {
      drag(number(1), number(2), number(3), number(4));
      at += 4;
    } else if (cmd == "key" && has(1)) {
      at += 1;
      return key_combination(args[at]);
    } else if (cmd == "type" && has(1)) {
      at += 1;
      return type(args[at]);
    } else {
      return "cannot read '" + cmd + "'";
    }
    return {};
  }

  ~Input() {
    if (pointer_) zwlr_virtual_pointer_v1_destroy(pointer_);
    if (keyboard_) zwp_virtual_keyboard_v1_destroy(keyboard_);
    wl_display_roundtrip(display_);
    if (state_) xkb_state_unref(state_);
    if (keymap_) xkb_keymap_unref(keymap_);
    if (xkb_) xkb_context_unref(xkb_);
  }

  // Both devices, the keyboard with its keymap, so the seat has them from now on.
  std::string make_devices() {
    pointer();
    wl_display_roundtrip(display_);
    return make_keyboard();
  }

 private:
  std::string make_keyboard() {
    if (keyboard_) return {};
    if (!g_keyboards) return "the compositor has no virtual keyboards";
    xkb_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    keymap_ =
        xkb_ ? xkb_keymap_new_from_names(xkb_, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
    if (!keymap_) return "no keyboard layout";
    state_ = xkb_state_new(keymap_);
    char* text = xkb_keymap_get_as_string(keymap_, XKB_KEYMAP_FORMAT_TEXT_V1);
    const std::size_t size = std::strlen(text) + 1;
    const int fd = memfd_create("wl-input-keymap", MFD_CLOEXEC);
    const bool written = fd >= 0 && write(fd, text, size) == static_cast<ssize_t>(size);
    std::free(text);
    if (!written) return "cannot hand over the keymap";
    keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(g_keyboards, g_seat);
    zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                   static_cast<std::uint32_t>(size));
    close(fd);
    wl_display_roundtrip(display_);
    return {};
  }

 private:
  zwlr_virtual_pointer_v1* pointer() {
    if (!pointer_)
      pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g_pointers, g_seat);
    return pointer_;
  }

  void move(int x, int y) {
    zwlr_virtual_pointer_v1_motion_absolute(pointer(), now_ms(), static_cast<std::uint32_t>(x),
                                            static_cast<std::uint32_t>(y), width_, height_);
    zwlr_virtual_pointer_v1_frame(pointer());
    wl_display_roundtrip(display_);
  }

  void button(bool down) {
    zwlr_virtual_pointer_v1_button(
        pointer(), now_ms(), BTN_LEFT,
        down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(pointer());
    wl_display_roundtrip(display_);
  }

  void drag(int x1, int y1, int x2, int y2) {
    drag_by_hand(
        x1, y1, x2, y2, [this](int x, int y) { move(x, y); }, [this](bool down) { button(down); });
  }

  KeyOf find_key(xkb_keysym_t sym) const {
    KeyOf found;
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap_);
         code <= xkb_keymap_max_keycode(keymap_) && found.code == XKB_KEYCODE_INVALID; ++code) {
      for (xkb_level_index_t level = 0; level < 2; ++level) {
        const xkb_keysym_t* syms = nullptr;
        const int n = xkb_keymap_key_get_syms_by_level(keymap_, code, 0, level, &syms);
        if (n == 1 && syms[0] == sym) {
          found = {code, level == 1};
          break;
        }
      }
    }
    return found;
  }

  void send(xkb_keycode_t code, bool down) {
    // Evdev numbers are the XKB codes less 8.
    zwp_virtual_keyboard_v1_key(
        keyboard_, now_ms(), code - 8,
        down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    xkb_state_update_key(state_, code, down ? XKB_KEY_DOWN : XKB_KEY_UP);
    zwp_virtual_keyboard_v1_modifiers(
        keyboard_, xkb_state_serialize_mods(state_, XKB_STATE_MODS_DEPRESSED),
        xkb_state_serialize_mods(state_, XKB_STATE_MODS_LATCHED),
        xkb_state_serialize_mods(state_, XKB_STATE_MODS_LOCKED),
        xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE));
    wl_display_roundtrip(display_);
  }

  // Presses the keys in order, with Shift first where a key needs it, and lets them go in
  // reverse.
  void press_all(const std::vector<KeyOf>& keys) {
    const KeyOf shift = find_key(XKB_KEY_Shift_L);
    std::vector<xkb_keycode_t> held;
    for (const auto& k : keys) {
      if (k.shifted && shift.code != XKB_KEYCODE_INVALID) held.push_back(shift.code);
      held.push_back(k.code);
    }
    for (auto code : held) send(code, true);
    for (auto it = held.rbegin(); it != held.rend(); ++it) send(*it, false);
  }

  std::string key_combination(const std::string& combination) {
    if (!keyboard_) return "no keyboard";
    std::vector<KeyOf> keys;
    std::stringstream parts(combination);
    for (std::string name; std::getline(parts, name, '+');) {
      for (auto [short_name, sym] : kModifiers) {
        if (name == short_name) name = sym;
      }
      const KeyOf key = find_key(xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_CASE_INSENSITIVE));
      if (key.code == XKB_KEYCODE_INVALID) return "no key '" + name + "' in the layout";
      keys.push_back(key);
    }
    press_all(keys);
    return {};
  }

  std::string type(const std::string& text) {
    if (!keyboard_) return "no keyboard";
    for (std::size_t i = 0; i < text.size();) {
      // One UTF-8 character.
      const auto lead = static_cast<unsigned char>(text[i]);
      const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      std::uint32_t point = length == 1 ? lead : lead & (0x3F >> (length - 1));
      for (int k = 1; k < length && i + k < text.size(); ++k) {
        point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
      }
      i += length;
      const KeyOf key = find_key(xkb_utf32_to_keysym(point));
      if (key.code == XKB_KEYCODE_INVALID) return "no key for a character of '" + text + "'";
      press_all({key});
    }
    return {};
  }

  wl_display* display_;
  std::uint32_t width_, height_;
  zwlr_virtual_pointer_v1* pointer_ = nullptr;
  zwp_virtual_keyboard_v1* keyboard_ = nullptr;
  xkb_context* xkb_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* state_ = nullptr;
};

// Lines "ID command..." from the pipe until it is removed or the program is stopped. The pipe is
// opened for reading and writing, so it never sees an end of file between two writers.
int serve(Input& input, const char* path) {
  FILE* commands = std::fopen(path, "r+");
  if (!commands) {
    std::fprintf(stderr, "wl-input: cannot open %s\n", path);
    return 1;
  }
  if (auto failed = input.make_devices(); !failed.empty()) {
    std::fprintf(stderr, "wl-input: %s\n", failed.c_str());
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  char* line = nullptr;
  std::size_t capacity = 0;
  while (getline(&line, &capacity, commands) > 0) {
    std::vector<std::string> words;
    std::stringstream in(line);
    for (std::string word; in >> word;) words.push_back(word);
    if (words.size() < 2) continue;
    std::string failed;
    for (std::size_t at = 1; at < words.size() && failed.empty(); ++at)
      failed = input.run(words, at);
    std::printf("%s %s\n", words[0].c_str(), failed.empty() ? "ok" : ("failed: " + failed).c_str());
    std::fflush(stdout);
  }
  std::free(line);
  std::fclose(commands);
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: wl-input WIDTH HEIGHT PIPE\n");
    return 2;
  }
  wl_display* display = connect_for_globals("wl-input", kRegistry);
  if (!display) return 1;
  if (!g_pointers) {
    std::fprintf(stderr, "wl-input: the compositor has no virtual pointers\n");
    return 1;
  }
  int status = 0;
  {
    Input input(display, static_cast<std::uint32_t>(std::atoi(argv[1])),
                static_cast<std::uint32_t>(std::atoi(argv[2])));
    status = serve(input, argv[3]);
  }
  wl_display_disconnect(display);
  return status;
}
