// What the probes share: the monitors, a desktop picture of their own, single-pixel reads,
// key presses through XTest and starting the programs measured.
#include "probe_x11.hpp"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace probe {

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

[[noreturn]] void die(const std::string& why) {
  std::fprintf(stderr, "probe: %s\n", why.c_str());
  std::exit(1);
}

std::vector<Monitor> monitors(Display* dpy) {
  int n = 0;
  XRRMonitorInfo* info = XRRGetMonitors(dpy, DefaultRootWindow(dpy), True, &n);
  std::vector<Monitor> out;
  for (int i = 0; i < n; ++i) out.push_back({info[i].x, info[i].y, info[i].width, info[i].height});
  XRRFreeMonitors(info);
  std::sort(out.begin(), out.end(), [](const Monitor& a, const Monitor& b) { return a.x < b.x; });
  if (out.empty()) {
    out.push_back(
        {0, 0, DisplayWidth(dpy, DefaultScreen(dpy)), DisplayHeight(dpy, DefaultScreen(dpy))});
  }
  return out;
}

// Bright, distinct colours: dimming any of them by a common factor keeps every channel
// measurable, and consecutive seeds give every tile another colour.
constexpr Rgb kPalette[] = {{230, 60, 60},  {60, 200, 90},  {70, 110, 230},  {240, 200, 40},
                            {200, 80, 220}, {40, 200, 210}, {245, 245, 245}, {250, 150, 60}};
constexpr int kPaletteSize = sizeof(kPalette) / sizeof(kPalette[0]);
constexpr int kCols = 4, kRows = 3;

std::vector<Tile> tiles_of(const std::vector<Monitor>& mons, int seed) {
  std::vector<Tile> out;
  int index = 0;
  for (const auto& m : mons) {
    int size = std::max(48, m.w / 30);
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kCols; ++c, ++index) {
        // Away from the corners, where the pointer and tray sit.
        int x = m.x + m.w * (15 + c * 23) / 100;
        int y = m.y + m.h * (20 + r * 27) / 100;
        out.push_back({x, y, size, kPalette[(seed + index) % kPaletteSize]});
      }
    }
  }
  return out;
}

uint32_t pack(Rgb c) { return (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | uint32_t(c.b); }

// A desktop as a user has one: a wallpaper gradient, a white window with a title bar and lines
// of text-like runs, and a photo-like patch that makes PNG encoding work as hard as on a real
// screen; the tiles (the sample points) on top.
void paint_desktop(Display* dpy, const std::vector<Monitor>& mons, const std::vector<Tile>& tiles,
                   int seed) {
  Window root = DefaultRootWindow(dpy);
  int scr = DefaultScreen(dpy);
  int rw = DisplayWidth(dpy, scr), rh = DisplayHeight(dpy, scr);
  Visual* vis = DefaultVisual(dpy, scr);
  if (DefaultDepth(dpy, scr) != 24 || vis->red_mask != 0xff0000) die("needs a 24-bit RGB screen");
  std::vector<uint32_t> px(size_t(rw) * rh, 0);
  auto fill = [&](int x0, int y0, int x1, int y1, uint32_t v) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, rw), y1 = std::min(y1, rh);
    for (int y = y0; y < y1; ++y) std::fill(&px[size_t(y) * rw + x0], &px[size_t(y) * rw + x1], v);
  };
  double hue = seed * 0.7;
  for (const auto& m : mons) {
    for (int y = 0; y < m.h; ++y) {
      double t = double(y) / m.h;
      Rgb c{int(16 + 30 * t), int(48 + 40 * t + 20 * std::sin(hue)), int(80 + 31 * t)};
      fill(m.x, m.y + y, m.x + m.w, m.y + y + 1, pack(c));
    }
    int wx0 = m.x + m.w / 10, wy0 = m.y + m.h / 10, wx1 = m.x + m.w * 7 / 10,
        wy1 = m.y + m.h * 8 / 10;
    fill(wx0, wy0, wx1, wy1, 0xffffff);
    fill(wx0, wy0, wx1, wy0 + 32, pack(kPalette[seed % kPaletteSize]));
    for (int y = wy0 + 50; y < wy1 - 20; y += 20)
      fill(wx0 + 20, y, wx0 + 20 + (y * 7919 + seed * 131) % (m.w / 2), y + 9, 0x202020);
    int px0 = m.x + m.w * 3 / 5, py0 = m.y + m.h * 3 / 5;
    uint32_t state = 2463534242u + uint32_t(seed);
    for (int y = py0; y < m.y + m.h; ++y) {
      for (int x = px0; x < m.x + m.w; ++x) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        double u = (x - px0) * 0.011, v = (y - py0) * 0.013;
        double s = std::sin(u + hue) * std::cos(v * 1.3) + 0.5 * std::sin(u * 2.7 + v * 1.9) +
                   0.25 * std::sin(u * 6.1 - v * 5.3);
        int base = int(110 + 55 * s), noise = int(state % 9) - 4;
        Rgb c{std::clamp(base + 40 + noise, 0, 255), std::clamp(base + noise, 0, 255),
              std::clamp(base - 30 + noise, 0, 255)};
        px[size_t(y) * rw + x] = pack(c);
      }
    }
  }
  for (const auto& t : tiles)
    fill(t.x - t.size / 2, t.y - t.size / 2, t.x + t.size / 2, t.y + t.size / 2, pack(t.colour));

  XImage* img =
      XCreateImage(dpy, vis, 24, ZPixmap, 0, reinterpret_cast<char*>(px.data()), rw, rh, 32, 0);
  Pixmap pm = XCreatePixmap(dpy, root, rw, rh, 24);
  GC gc = XCreateGC(dpy, pm, 0, nullptr);
  // In strips: one request of a whole 4K screen is larger than the server takes.
  for (int y = 0; y < rh; y += 256)
    XPutImage(dpy, pm, gc, img, 0, y, 0, y, rw, std::min(256, rh - y));
  img->data = nullptr;
  XDestroyImage(img);
  XFreeGC(dpy, gc);
  XSetWindowBackgroundPixmap(dpy, root, pm);
  XClearWindow(dpy, root);
  XFreePixmap(dpy, pm);
  XSync(dpy, False);
}

Rgb read_point(Display* dpy, int x, int y) {
  XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!img) return {-1, -1, -1};
  unsigned long v = XGetPixel(img, 0, 0);
  XDestroyImage(img);
  return {int((v >> 16) & 0xff), int((v >> 8) & 0xff), int(v & 0xff)};
}

Reading classify(Rgb before, Rgb now) {
  auto close = [](int a, double b, int ref) { return std::abs(a - b) <= 4 + 0.03 * ref; };
  if (close(now.r, before.r, 0) && close(now.g, before.g, 0) && close(now.b, before.b, 0))
    return {Seen::desktop, 1.0, now};
  double f = double(now.r + now.g + now.b) / double(before.r + before.g + before.b);
  bool fits = close(now.r, f * before.r, before.r) && close(now.g, f * before.g, before.g) &&
              close(now.b, f * before.b, before.b);
  if (fits && f >= 0.05 && f <= 0.93) return {Seen::dimmed, f, now};
  return {Seen::other, 0, now};
}

void tap_key(Display* dpy, KeySym sym) {
  KeyCode code = XKeysymToKeycode(dpy, sym);
  if (!code) die("no key code for " + std::string(XKeysymToString(sym)));
  XTestFakeKeyEvent(dpy, code, True, 0);
  XTestFakeKeyEvent(dpy, code, False, 0);
  XFlush(dpy);
}

pid_t spawn(const std::vector<std::string>& argv, const char* log, bool own_session) {
  pid_t pid = fork();
  if (pid < 0) die("fork failed");
  if (pid == 0) {
    if (own_session) setsid();
    int fd = open(log ? log : "/dev/null", O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) dup2(fd, 1), dup2(fd, 2), close(fd);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = s.find(' ', i);
    if (j == std::string::npos) j = s.size();
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

}  // namespace probe
