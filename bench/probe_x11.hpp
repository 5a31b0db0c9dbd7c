// Shared pieces of the probes that measure a screenshot tool from the outside (press_probe,
// drag_probe): monitors, a desktop picture of the probe's own, pixel reads, XTest keys and
// starting the program measured.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace probe {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0);
[[noreturn]] void die(const std::string& why);

struct Rgb {
  int r = 0, g = 0, b = 0;
};

struct Monitor {
  int x, y, w, h;
};

// RandR monitors left to right (the whole screen when RandR has none).
std::vector<Monitor> monitors(Display* dpy);

// The sample points: 12 coloured squares per monitor whose colours change with the seed.
struct Tile {
  int x, y, size;
  Rgb colour;
};
std::vector<Tile> tiles_of(const std::vector<Monitor>& mons, int seed);

uint32_t pack(Rgb c);

// A desktop as a user has one (wallpaper, a window with text, a photo-like patch) with the tiles
// on top, set as the root window's background.
void paint_desktop(Display* dpy, const std::vector<Monitor>& mons, const std::vector<Tile>& tiles,
                   int seed);

Rgb read_point(Display* dpy, int x, int y);

// What one point shows compared with its desktop colour.
enum class Seen { desktop, dimmed, other };

struct Reading {
  Seen seen;
  double factor;  // dimmed: the darkening factor
  Rgb colour;
};
Reading classify(Rgb before, Rgb now);

void tap_key(Display* dpy, KeySym sym);
pid_t spawn(const std::vector<std::string>& argv, const char* log, bool own_session);
std::vector<std::string> split(const std::string& s);

}  // namespace probe
