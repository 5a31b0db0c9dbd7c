// Measures a screenshot tool from the outside, as the screen shows it.
//
//   press_probe press (--key KEYSYM | --run "command args") [--seed N] [--no-paint] [--tail S]
//                     [--interval MS] [--timeout S]
//   press_probe start --tray WINDOW --log FILE -- command args...
//
// press: paints a desktop picture of its own on every monitor (its colours change with the
// seed, so a stale picture from an earlier press tells itself apart), records the colour of
// sample points, presses the key with XTest or runs the command, then reads those points
// again and again until each shows its own colour darkened by one factor shared by every
// point: the frozen, dimmed picture. It keeps reading for the tail, ends the capture with
// Escape and waits until the desktop is back. Any reading that is neither the desktop nor
// the dimmed picture is a wrong frame. One line of key=value figures goes to standard output.
//
// start: runs the command in a session of its own and reports the time until a new window is
// mapped inside the tray host's window (the program's tray icon), and the program's pid.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

[[noreturn]] void die(const std::string& why) {
  std::fprintf(stderr, "press_probe: %s\n", why.c_str());
  std::exit(1);
}

struct Rgb {
  int r = 0, g = 0, b = 0;
};

struct Monitor {
  int x, y, w, h;
};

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

struct Tile {
  int x, y, size;
  Rgb colour;
};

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

// What one point shows compared with its desktop colour.
enum class Seen { desktop, dimmed, other };

struct Reading {
  Seen seen;
  double factor;  // dimmed: the darkening factor
  Rgb colour;
};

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

struct Sweep {
  double t_ms;  // when its last point was read, from the press
  std::vector<Reading> points;
};

bool all_dimmed_alike(const Sweep& s, double* factor) {
  double lo = 2, hi = -1;
  for (const auto& r : s.points) {
    if (r.seen != Seen::dimmed) return false;
    lo = std::min(lo, r.factor), hi = std::max(hi, r.factor);
  }
  *factor = (lo + hi) / 2;
  return hi - lo <= 0.05;
}

Sweep sweep(Display* dpy, const std::vector<Tile>& tiles, Clock::time_point t0) {
  Sweep s;
  s.points.reserve(tiles.size());
  for (const auto& t : tiles) s.points.push_back(classify(t.colour, read_point(dpy, t.x, t.y)));
  s.t_ms = ms_since(t0);
  return s;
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

std::string describe(const Sweep& s, const std::vector<Tile>& tiles, double factor) {
  for (size_t i = 0; i < s.points.size(); ++i) {
    const auto& r = s.points[i];
    if (r.seen == Seen::other || (r.seen == Seen::dimmed && std::abs(r.factor - factor) > 0.05)) {
      char buf[160];
      std::snprintf(buf, sizeof buf, "%.0fms@%d,%d:%02x%02x%02x(desktop %06x)", s.t_ms, tiles[i].x,
                    tiles[i].y, r.colour.r & 0xff, r.colour.g & 0xff, r.colour.b & 0xff,
                    pack(tiles[i].colour));
      return buf;
    }
  }
  return "";
}

int press(int argc, char** argv) {
  std::optional<KeySym> key;
  std::vector<std::string> command;
  int seed = 0;
  bool paint = true;
  double tail_s = 1.5, timeout_s = 15, interval_ms = 1;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) die("missing value after " + a);
      return argv[++i];
    };
    if (a == "--key") {
      key = XStringToKeysym(next().c_str());
      if (*key == NoSymbol) die("unknown key");
    } else if (a == "--run")
      command = split(next());
    else if (a == "--seed")
      seed = std::atoi(next().c_str());
    else if (a == "--no-paint")
      paint = false;
    else if (a == "--tail")
      tail_s = std::atof(next().c_str());
    else if (a == "--timeout")
      timeout_s = std::atof(next().c_str());
    else if (a == "--interval")
      interval_ms = std::atof(next().c_str());
    else
      die("unknown argument " + a);
  }
  // A pause between sweeps leaves the X server to the program being measured.
  auto pause = std::chrono::microseconds(long(interval_ms * 1000));
  if (!key && command.empty()) die("give --key or --run");

  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) die("cannot open the display");
  auto mons = monitors(dpy);
  auto tiles = tiles_of(mons, seed);
  if (paint) {
    paint_desktop(dpy, mons, tiles, seed);
  }
  // The pointer in a corner of the first monitor: no crosshair or magnifier over a tile.
  XTestFakeMotionEvent(dpy, -1, mons[0].x + 3, mons[0].y + 3, 0);
  XSync(dpy, False);
  // The desktop must show at every point before the press: a capture still closing or a
  // window left open would count against the program measured next.
  auto shows_desktop = [&] {
    for (const auto& t : tiles)
      if (classify(t.colour, read_point(dpy, t.x, t.y)).seen != Seen::desktop) return false;
    return true;
  };
  auto t_wait = Clock::now();
  while (!shows_desktop()) {
    if (ms_since(t_wait) > 5000) {
      std::printf(
          "result=busy latency_ms=none wrong=0 (the desktop did not show before the press)\n");
      return 3;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(paint ? 300 : 50));

  auto t0 = Clock::now();
  pid_t child = -1;
  if (key)
    tap_key(dpy, *key);
  else
    child = spawn(command, nullptr, false);

  std::vector<Sweep> sweeps;
  std::optional<size_t> done;
  double factor = 0;
  while (ms_since(t0) < timeout_s * 1000) {
    std::this_thread::sleep_for(pause);
    sweeps.push_back(sweep(dpy, tiles, t0));
    if (all_dimmed_alike(sweeps.back(), &factor)) {
      done = sweeps.size() - 1;
      break;
    }
  }
  if (done) {
    double until = sweeps.back().t_ms + tail_s * 1000;
    while (ms_since(t0) < until) {
      std::this_thread::sleep_for(pause);
      sweeps.push_back(sweep(dpy, tiles, t0));
    }
  }

  // Without a settled picture the last sweep says what stopped it, and its most common
  // factor stands for the dim.
  std::string last;
  if (!done && !sweeps.empty()) {
    factor = 0;
    const Sweep& s = sweeps.back();
    std::vector<double> factors;
    int seen_desktop = 0, seen_other = 0;
    for (const auto& r : s.points) {
      if (r.seen == Seen::dimmed) factors.push_back(r.factor);
      seen_desktop += r.seen == Seen::desktop;
      seen_other += r.seen == Seen::other;
    }
    if (!factors.empty()) {
      std::nth_element(factors.begin(), factors.begin() + factors.size() / 2, factors.end());
      factor = factors[factors.size() / 2];
    }
    last = std::to_string(seen_desktop) + "desktop," + std::to_string(factors.size()) + "dimmed," +
           std::to_string(seen_other) + "other";
    std::string d = describe(s, tiles, factors.empty() ? -1 : factor);
    if (d.empty()) {
      for (size_t i = 0; i < s.points.size(); ++i) {
        if (s.points[i].seen == Seen::desktop) {
          d = std::to_string(tiles[i].x) + "," + std::to_string(tiles[i].y) + ":desktop";
          break;
        }
      }
    }
    if (!d.empty()) last += ":" + d;
  }

  // Counted against the factor the picture settled on: a point dimmed by another factor (a
  // double dim, a half-drawn layer) is as wrong as black or a stale picture.
  int wrong_sweeps = 0, episodes = 0;
  double wrong_ms = 0;
  bool in_episode = false;
  std::string first;
  for (size_t i = 0; i < sweeps.size(); ++i) {
    std::string d = describe(sweeps[i], tiles, done || factor > 0 ? factor : -1);
    if (!d.empty()) {
      ++wrong_sweeps;
      if (!in_episode) ++episodes;
      if (first.empty()) first = d;
      if (i > 0) wrong_ms += sweeps[i].t_ms - sweeps[i - 1].t_ms;
    }
    in_episode = !d.empty();
  }
  double period = sweeps.size() > 1 ? sweeps.back().t_ms / double(sweeps.size()) : 0;

  tap_key(dpy, XK_Escape);
  auto t_esc = Clock::now();
  double close_ms = -1;
  int escapes = 1;
  while (ms_since(t_esc) < 10000) {
    // A key sent before the capture took the keyboard is lost; ask again.
    if (ms_since(t_esc) > 2000.0 * escapes && escapes < 4) {
      tap_key(dpy, XK_Escape);
      ++escapes;
    }
    std::this_thread::sleep_for(pause);
    Sweep s = sweep(dpy, tiles, t_esc);
    if (std::all_of(s.points.begin(), s.points.end(),
                    [](const Reading& r) { return r.seen == Seen::desktop; })) {
      close_ms = s.t_ms;
      break;
    }
  }
  if (child > 0) {
    // The command only hands the request to the resident instance.
    for (int i = 0; i < 100 && waitpid(child, nullptr, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
  }

  if (done)
    std::printf("result=ok latency_ms=%.1f factor=%.3f", sweeps[*done].t_ms, factor);
  else
    std::printf("result=timeout latency_ms=none factor=none");
  std::printf(
      " wrong=%d wrong_sweeps=%d wrong_ms=%.0f sweeps=%zu sweep_ms=%.2f close_ms=%.0f escapes=%d",
      episodes, wrong_sweeps, wrong_ms, sweeps.size(), period, close_ms, escapes);
  if (!first.empty()) std::printf(" first_wrong=%s", first.c_str());
  if (!last.empty()) std::printf(" last=%s", last.c_str());
  std::printf("\n");
  XCloseDisplay(dpy);
  return done ? 0 : 2;
}

void viewable_under(Display* dpy, Window w, std::set<Window>& out) {
  Window root, parent, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy, w, &root, &parent, &kids, &n)) return;
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(dpy, kids[i], &a) && a.map_state == IsViewable && a.width >= 8 &&
        a.height >= 8) {
      out.insert(kids[i]);
      viewable_under(dpy, kids[i], out);
    }
  }
  if (kids) XFree(kids);
}

int ignore_errors(Display*, XErrorEvent*) { return 0; }

int start(int argc, char** argv) {
  Window tray = 0;
  const char* log = nullptr;
  double timeout_s = 30;
  int i = 2;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (i + 1 >= argc) die("missing value after " + a);
    if (a == "--tray")
      tray = std::strtoul(argv[++i], nullptr, 0);
    else if (a == "--log")
      log = argv[++i];
    else if (a == "--timeout")
      timeout_s = std::atof(argv[++i]);
    else
      die("unknown argument " + a);
  }
  if (i >= argc || !tray) die("usage: start --tray WINDOW --log FILE -- command args...");
  std::vector<std::string> command(argv + i, argv + argc);

  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) die("cannot open the display");
  XSetErrorHandler(ignore_errors);  // windows come and go while the tree is walked
  std::set<Window> before;
  viewable_under(dpy, tray, before);
  auto t0 = Clock::now();
  pid_t pid = spawn(command, log, true);
  double startup = -1;
  while (ms_since(t0) < timeout_s * 1000) {
    std::set<Window> now;
    viewable_under(dpy, tray, now);
    if (std::any_of(now.begin(), now.end(), [&](Window w) { return !before.count(w); })) {
      startup = ms_since(t0);
      break;
    }
    if (waitpid(pid, nullptr, WNOHANG) == pid) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (startup < 0)
    std::printf("pid=%d startup_ms=none\n", pid);
  else
    std::printf("pid=%d startup_ms=%.0f\n", pid, startup);
  XCloseDisplay(dpy);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "press") return press(argc, argv);
  if (mode == "start") return start(argc, argv);
  std::fprintf(stderr, "usage: %s press|start ... (see the head of press_probe.cpp)\n", argv[0]);
  return 2;
}
