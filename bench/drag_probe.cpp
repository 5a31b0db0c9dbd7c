// Measures how closely a screenshot tool's selection follows the pointer, as the screen shows it.
//
//   drag_probe (--key KEYSYM | --run "command args") [--seed N] [--steps N] [--step-px P]
//              [--pause-ms M] [--fps-seconds S] [--timeout S] [--release]
//
// Paints a desktop of its own, opens a capture (a key through XTest, or a command run at that
// moment), waits until the frozen picture shows dimmed, then drags with the left button
// through XTest on the first monitor:
// - first: the button goes down where the pointer already is and the pointer moves (two motion
//   events 1 ms apart); the time
//   until the pixel just inside the box's new right edge shows the desktop undimmed (the box
//   now covers it);
// - steps: the pointer moves right by P pixels at a time, each step once the last one has
//   shown and M ms have passed; the same time per step (median and p90 over the steps);
// - fps: the pointer sweeps back and forth, 4 pixels every millisecond, for S seconds, while
//   one row across the box is read again and again; every change of the box's right edge
//   between two reads is a frame the program put on the screen.
// Escape with the button still down ends the capture (no editor opens), then the button comes
// up and the probe waits until the desktop is back. With --release the button comes up after
// the steps instead, and the probe times the release to the tool's toolbar on screen: the
// first read in which a row just below the box differs from what it showed at the release (in
// 12 pixels or more, by more than 24 in a channel); then Escape. One line of key=value figures
// goes out.
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "probe_x11.hpp"

namespace {

using namespace probe;

struct Options {
  std::optional<KeySym> key;
  std::vector<std::string> command;
  int seed = 0;
  int steps = 30;
  int step_px = 24;
  double pause_ms = 20;
  double fps_seconds = 2;
  double timeout_s = 15;
  bool release = false;
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) die("missing value after " + a);
      return argv[++i];
    };
    if (a == "--key") {
      o.key = XStringToKeysym(next().c_str());
      if (*o.key == NoSymbol) die("unknown key");
    } else if (a == "--run")
      o.command = split(next());
    else if (a == "--seed")
      o.seed = std::atoi(next().c_str());
    else if (a == "--steps")
      o.steps = std::atoi(next().c_str());
    else if (a == "--step-px")
      o.step_px = std::atoi(next().c_str());
    else if (a == "--pause-ms")
      o.pause_ms = std::atof(next().c_str());
    else if (a == "--fps-seconds")
      o.fps_seconds = std::atof(next().c_str());
    else if (a == "--timeout")
      o.timeout_s = std::atof(next().c_str());
    else if (a == "--release")
      o.release = true;
    else
      die("unknown argument " + a);
  }
  if (!o.key && o.command.empty()) die("give --key or --run");
  return o;
}

// One row of the screen, as 0xRRGGBB values.
std::vector<uint32_t> read_row(Display* dpy, int x, int y, int w) {
  std::vector<uint32_t> out(size_t(w), 0);
  XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), x, y, unsigned(w), 1, AllPlanes, ZPixmap);
  if (!img) return out;
  for (int i = 0; i < w; ++i) out[size_t(i)] = uint32_t(XGetPixel(img, i, 0)) & 0xffffff;
  XDestroyImage(img);
  return out;
}

Rgb unpack(uint32_t v) { return {int(v >> 16) & 0xff, int(v >> 8) & 0xff, int(v) & 0xff}; }

// Where the probe drags on the first monitor: inside the desktop's white window, on a row
// between two of its text lines, away from the tiles, the box's top (where size labels sit) and
// the middle of its right edge (where flameshot draws a handle).
struct Geometry {
  int x0, y0;   // button down
  int y_end;    // the pointer's row while the box grows to the right
  int row;      // the row read
  int x_first;  // the pointer after the first motion
  int x_max;    // the right end of the white window, minus a margin
};

Geometry geometry_of(const Monitor& m) {
  Geometry g{};
  g.x0 = m.x + m.w * 12 / 100;
  g.y0 = m.y + m.h * 15 / 100;
  g.y_end = m.y + m.h * 60 / 100;
  const int wy0 = m.y + m.h / 10;
  // Text lines start 50 pixels into the window, every 20 pixels, 9 high: 14 below a line's
  // top is white.
  const int want = g.y0 + (g.y_end - g.y0) * 35 / 100;
  g.row = wy0 + 50 + ((want - wy0 - 50) / 20) * 20 + 14;
  g.x_first = g.x0 + 40;
  g.x_max = m.x + m.w * 7 / 10 - 12;
  return g;
}

// The box's right edge on the row: the first pixel from the box's inside that no longer shows
// the desktop undimmed (-1 when even the first does not).
int edge_of(const std::vector<uint32_t>& now, const std::vector<uint32_t>& desktop) {
  for (size_t i = 0; i < now.size(); ++i) {
    if (classify(unpack(desktop[i]), unpack(now[i])).seen != Seen::desktop) return int(i);
  }
  return int(now.size());
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
  return v[i];
}

void move_to(Display* dpy, int x, int y) {
  XTestFakeMotionEvent(dpy, -1, x, y, 0);
  XFlush(dpy);
}

void button(Display* dpy, bool down) {
  XTestFakeButtonEvent(dpy, 1, down ? True : False, 0);
  XFlush(dpy);
}

int changed_pixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  int n = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const Rgb p = unpack(a[i]), q = unpack(b[i]);
    if (std::abs(p.r - q.r) > 24 || std::abs(p.g - q.g) > 24 || std::abs(p.b - q.b) > 24) ++n;
  }
  return n;
}

// Lets the button go and reads a row below the box until the toolbar changes it; ms or -1.
double release_to_toolbar(Display* dpy, Display* mover, int x0, int x1, int y) {
  const int w = std::max(1, x1 - x0);
  const auto before = read_row(dpy, x0, y, w);
  XTestFakeButtonEvent(mover, 1, False, 0);
  XFlush(mover);
  auto t0 = Clock::now();
  while (ms_since(t0) < 10000) {
    if (changed_pixels(before, read_row(dpy, x0, y, w)) >= 12) return ms_since(t0);
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  return -1;
}

// Reads the pixel until it shows the desktop colour; the time in ms, or -1 after the timeout.
double until_desktop(Display* dpy, int x, int y, Rgb desktop, Clock::time_point t0,
                     double timeout_ms) {
  while (ms_since(t0) < timeout_ms) {
    if (classify(desktop, read_point(dpy, x, y)).seen == Seen::desktop) return ms_since(t0);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  Display* dpy = XOpenDisplay(nullptr);
  Display* mover = XOpenDisplay(nullptr);
  if (!dpy || !mover) die("cannot open the display");
  const auto mons = monitors(dpy);
  const Monitor& m = mons[0];
  const Geometry g = geometry_of(m);
  const auto tiles = tiles_of(mons, o.seed);
  paint_desktop(dpy, mons, tiles, o.seed);
  const int row_x = g.x0 + 8, row_w = g.x_max - row_x;
  const auto desktop_row = read_row(dpy, row_x, g.row, row_w);
  auto desktop_at = [&](int x) { return unpack(desktop_row[size_t(x - row_x)]); };

  // The picture counts as shown once every tile away from the pointer is dimmed alike.
  std::vector<Tile> far;
  for (const auto& t : tiles)
    if (std::abs(t.x - g.x0) > 120 || std::abs(t.y - g.y0) > 120) far.push_back(t);
  auto picture_shows = [&] {
    double lo = 2, hi = -1;
    for (const auto& t : far) {
      Reading r = classify(t.colour, read_point(dpy, t.x, t.y));
      if (r.seen != Seen::dimmed) return false;
      lo = std::min(lo, r.factor), hi = std::max(hi, r.factor);
    }
    return hi - lo <= 0.05;
  };
  auto desktop_shows = [&] {
    for (const auto& t : tiles)
      if (classify(t.colour, read_point(dpy, t.x, t.y)).seen != Seen::desktop) return false;
    return true;
  };

  move_to(mover, g.x0, g.y0);
  XSync(dpy, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  auto t_press = Clock::now();
  pid_t child = -1;
  if (o.key)
    tap_key(dpy, *o.key);
  else
    child = spawn(o.command, nullptr, false);
  bool shown = false;
  while (ms_since(t_press) < o.timeout_s * 1000) {
    if ((shown = picture_shows())) break;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  const double shown_ms = ms_since(t_press);

  double first_ms = -1, fps = -1;
  std::vector<double> steps;
  int misses = 0, frames = 0;
  int box_right = g.x_first;
  if (shown) {
    // First motion: button down at once, then the move; the point must show dimmed first (a
    // picture still being drawn near the pointer would pass for the box).
    const int fx = g.x_first - 4;
    auto tw = Clock::now();
    while (ms_since(tw) < 2000 &&
           classify(desktop_at(fx), read_point(dpy, fx, g.row)).seen == Seen::desktop)
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    // Two motion events a millisecond apart, as a hand gives many: flameshot starts its box
    // only from a second one.
    button(mover, true);
    auto t0 = Clock::now();
    move_to(mover, (g.x0 + g.x_first) / 2, (g.y0 + g.y_end) / 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    move_to(mover, g.x_first, g.y_end);
    first_ms = until_desktop(dpy, fx, g.row, desktop_at(fx), t0, 10000);

    int x = g.x_first;
    for (int i = 0; i < o.steps; ++i) {
      const int nx = x + o.step_px;
      if (nx > g.x_max) break;
      std::this_thread::sleep_for(std::chrono::microseconds(long(o.pause_ms * 1000)));
      // The point must be outside the box before the move, or the step proves nothing.
      if (classify(desktop_at(nx - 4), read_point(dpy, nx - 4, g.row)).seen == Seen::desktop) {
        ++misses;
        x = nx;
        continue;
      }
      auto ts = Clock::now();
      move_to(mover, nx, g.y_end);
      const double ms = until_desktop(dpy, nx - 4, g.row, desktop_at(nx - 4), ts, 3000);
      if (ms < 0)
        ++misses;
      else
        steps.push_back(ms);
      x = nx;
    }
    box_right = x;

    // Continuous drag: a mover thread sweeps, this one counts the edge's changes.
    if (o.fps_seconds > 0 && !o.release) {
      const int a = g.x_first + 40, b = std::min(g.x_max - 8, a + 480);
      std::atomic<bool> go{true};
      std::thread sweep([&] {
        int px = x, dir = px > a ? -1 : 1;
        while (go.load()) {
          px += dir * 4;
          if (px >= b) px = b, dir = -1;
          if (px <= a) px = a, dir = 1;
          move_to(mover, px, g.y_end);
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the sweep under way
      auto tf = Clock::now();
      int last = -2;
      while (ms_since(tf) < o.fps_seconds * 1000) {
        const int e = edge_of(read_row(dpy, row_x, g.row, row_w), desktop_row);
        if (last != -2 && e != last) ++frames;
        last = e;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
      }
      fps = frames / (ms_since(tf) / 1000);
      go = false;
      sweep.join();
    }
  }

  double release_ms = -1;
  if (shown && o.release) {
    // The row 20 pixels below the box's bottom, across its width.
    release_ms = release_to_toolbar(dpy, mover, g.x0 + 2, box_right - 2, g.y_end + 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Escape with the button still down: the capture ends without an editor or a saved picture.
  tap_key(dpy, XK_Escape);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (!o.release) button(mover, false);
  auto t_esc = Clock::now();
  double close_ms = -1;
  int escapes = 1;
  while (ms_since(t_esc) < 10000) {
    if (ms_since(t_esc) > 2000.0 * escapes && escapes < 4) {
      tap_key(dpy, XK_Escape);
      ++escapes;
    }
    if (desktop_shows()) {
      close_ms = ms_since(t_esc);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (child > 0) {
    for (int i = 0; i < 100 && waitpid(child, nullptr, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
  }

  if (!shown) {
    std::printf("result=timeout shown_ms=none close_ms=%.0f\n", close_ms);
    return 2;
  }
  std::string list;
  for (double s : steps)
    list += (list.empty() ? "" : ",") + std::to_string(int(s * 10 + 0.5) / 10.0).substr(0, 6);
  std::printf(
      "result=ok shown_ms=%.1f first_ms=%.1f step_median_ms=%.1f step_p90_ms=%.1f steps=%zu "
      "misses=%d fps=%.1f frames=%d close_ms=%.0f release_ms=%.1f steps_ms=%s\n",
      shown_ms, first_ms, percentile(steps, 0.5), percentile(steps, 0.9), steps.size(), misses, fps,
      frames, close_ms, release_ms, list.c_str());
  XCloseDisplay(mover);
  XCloseDisplay(dpy);
  return 0;
}
