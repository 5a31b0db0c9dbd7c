// Drives a virtual pointer (wlr-virtual-pointer) on the compositor of $WAYLAND_DISPLAY, for
// tests: reads commands from its arguments, in order, each sent as one pointer frame.
//   wl-pointer <layout width> <layout height> move X Y | down | up | drag X1 Y1 X2 Y2 | sleep MS
//   ...
// Positions are absolute in the output layout (whose size the first two arguments give).
#include <linux/input-event-codes.h>
#include <unistd.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <wlr-virtual-pointer-unstable-v1-client.h>

namespace {
// Set by `global` when the registry announces the virtual-pointer manager; `main` exits 1 if it is
// still null after the first roundtrip.
zwlr_virtual_pointer_manager_v1* g_manager = nullptr;
// Holds the first seat announced, because the `!g_seat` test skips any later one; it is passed as
// is to `create_virtual_pointer`, even when no seat was announced.
wl_seat* g_seat = nullptr;

// Registry callback: binds version 1 of the manager and of the first `wl_seat`, and ignores every
// other interface.
void global(void*, wl_registry* registry, std::uint32_t name, const char* iface, std::uint32_t) {
  if (std::strcmp(iface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
    g_manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
  } else if (std::strcmp(iface, wl_seat_interface.name) == 0 && !g_seat) {
    g_seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  }
}
void global_remove(void*, wl_registry*, std::uint32_t) {}
constexpr wl_registry_listener kRegistry{global, global_remove};

// Event timestamps come from the steady clock in milliseconds; the cast keeps the low 32 bits, so
// the value wraps every 2^32 ms (about 49.7 days).
std::uint32_t now_ms() {
  using namespace std::chrono;
  return static_cast<std::uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
}  // namespace

// Exit codes: 2 for too few arguments or an unreadable command, 1 when there is no compositor or
// no manager, and 0 once every command has been sent.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: wl-pointer WIDTH HEIGHT command...\n");
    return 2;
  }
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "wl-pointer: no Wayland compositor\n");
    return 1;
  }
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistry, nullptr);
  // Waits until the compositor has listed its globals and `global` has bound them; without this
  // roundtrip `g_manager` would still be null here.
  wl_display_roundtrip(display);
  if (!g_manager) {
    std::fprintf(stderr, "wl-pointer: the compositor has no virtual pointers\n");
    return 1;
  }
  auto* pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g_manager, g_seat);
  // `atoi` gives 0 for text that is not a number, so a bad size becomes a zero extent.
  const auto width = static_cast<std::uint32_t>(std::atoi(argv[1]));
  const auto height = static_cast<std::uint32_t>(std::atoi(argv[2]));
  // Absolute motion within a `width` x `height` extent: with 1920 1080, `move 960 540` names the
  // middle of the layout. The roundtrip makes each frame reach the compositor before the next
  // command or sleep starts.
  auto move = [&](int x, int y) {
    zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), static_cast<std::uint32_t>(x),
                                            static_cast<std::uint32_t>(y), width, height);
    zwlr_virtual_pointer_v1_frame(pointer);
    wl_display_roundtrip(display);
  };
  // Only the left button is pressed or released.
  auto button = [&](bool down) {
    zwlr_virtual_pointer_v1_button(
        pointer, now_ms(), BTN_LEFT,
        down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(pointer);
    wl_display_roundtrip(display);
  };
  auto pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  // Each branch moves `i` past its own arguments; a command without enough arguments after it
  // falls through to the error branch.
  for (int i = 3; i < argc; ++i) {
    const std::string cmd = argv[i];
    if (cmd == "move" && i + 2 < argc) {
      move(std::atoi(argv[i + 1]), std::atoi(argv[i + 2]));
      i += 2;
    } else if (cmd == "down") {
      button(true);
    } else if (cmd == "up") {
      button(false);
    } else if (cmd == "sleep" && i + 1 < argc) {
      pause(std::atoi(argv[++i]));
    } else if (cmd == "drag" && i + 4 < argc) {
      // In small steps, as a hand would.
      const int x1 = std::atoi(argv[i + 1]), y1 = std::atoi(argv[i + 2]);
      const int x2 = std::atoi(argv[i + 3]), y2 = std::atoi(argv[i + 4]);
      i += 4;
      move(x1, y1);
      pause(100);
      button(true);
      pause(100);
      // Six even steps, with integer division truncating: from (100,100) to (400,160), step 1
      // gives (150,110) and step 6 lands exactly on (400,160).
      for (int step = 1; step <= 6; ++step) {
        move(x1 + (x2 - x1) * step / 6, y1 + (y2 - y1) * step / 6);
        pause(50);
      }
      button(false);
      pause(200);
    } else {
      // Commands before the unreadable one have already been sent to the compositor.
      std::fprintf(stderr, "wl-pointer: cannot read '%s'\n", argv[i]);
      return 2;
    }
  }
  zwlr_virtual_pointer_v1_destroy(pointer);
  // The roundtrip makes sure the destroy request reaches the compositor before the connection is
  // closed.
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}
