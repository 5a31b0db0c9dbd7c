// Measures a screenshot tool from the outside, as the screen shows it.
//
//   press_probe press (--key KEYSYM | --run "command args") [--seed N] [--no-paint] [--tail S]
//                     [--interval MS] [--timeout S] [--keep]
//   press_probe start --tray WINDOW --log FILE -- command args...
//
// press: paints a desktop picture of its own on every monitor (its colours change with the
// seed, so a stale picture from an earlier press tells itself apart), records the colour of
// sample points, presses the key with XTest or runs the command, then reads those points
// again and again until each shows its own colour darkened by one factor shared by every
// point: the frozen, dimmed picture. It keeps reading for the tail, ends the capture with
// Escape and waits until the desktop is back (--keep leaves the capture open, for a drag that
// follows). Any reading that is neither the desktop nor
// the dimmed picture is a wrong frame. One line of key=value figures goes to standard output.
//
// start: runs the command in a session of its own and reports the time until a new window is
// mapped inside the tray host's window (the program's tray icon), the CPU time the program's
// threads used until then (less swayed by a loaded machine than the time), and its pid.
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
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "probe_x11.hpp"

namespace {

using namespace probe;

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
  bool paint = true, keep = false;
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
    else if (a == "--keep")
      keep = true;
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

  double close_ms = -1;
  int escapes = 0;
  if (!keep) {
    tap_key(dpy, XK_Escape);
    escapes = 1;
  }
  auto t_esc = Clock::now();
  while (escapes > 0 && ms_since(t_esc) < 10000) {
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

// On-CPU time of every thread of the process so far, in ms (its children not counted).
double cpu_ms_of(pid_t pid) {
  double ns = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code gone;  // the process may have ended
  for (const auto& task : std::filesystem::directory_iterator(tasks, gone)) {
    std::ifstream in(task.path() / "schedstat");
    double on_cpu = 0;
    if (in >> on_cpu) ns += on_cpu;
  }
  return ns / 1e6;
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
  double startup = -1, startup_cpu = -1;
  while (ms_since(t0) < timeout_s * 1000) {
    std::set<Window> now;
    viewable_under(dpy, tray, now);
    if (std::any_of(now.begin(), now.end(), [&](Window w) { return !before.count(w); })) {
      startup = ms_since(t0);
      startup_cpu = cpu_ms_of(pid);
      break;
    }
    if (waitpid(pid, nullptr, WNOHANG) == pid) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (startup < 0)
    std::printf("pid=%d startup_ms=none\n", pid);
  else
    std::printf("pid=%d startup_ms=%.0f startup_cpu_ms=%.0f\n", pid, startup, startup_cpu);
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
