#pragma once
// What the Wayland test helpers share: the compositor's connection with its globals, and a
// drag made as a hand makes it.
#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <thread>

// The compositor of $WAYLAND_DISPLAY, with its globals handed to the listener in one round
// trip; null, said on standard error under the helper's name, when there is none.
inline wl_display* connect_for_globals(const char* helper, const wl_registry_listener& listener) {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "%s: no Wayland compositor\n", helper);
    return nullptr;
  }
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &listener, nullptr);
  wl_display_roundtrip(display);
  return display;
}

inline void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// From one point to the other in small steps with the button held, as a hand would; move(x, y)
// and button(down) send one event each.
template <class Move, class Button>
void drag_by_hand(int x1, int y1, int x2, int y2, Move&& move, Button&& button) {
  move(x1, y1);
  pause_ms(100);
  button(true);
  pause_ms(100);
  for (int step = 1; step <= 6; ++step) {
    move(x1 + (x2 - x1) * step / 6, y1 + (y2 - y1) * step / 6);
    pause_ms(50);
  }
  button(false);
  pause_ms(200);
}
