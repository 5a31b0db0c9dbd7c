// One press on Wayland, timed from the outside: reads a pixel of the first output through
// screencopy, runs the command that starts a capture, and samples that pixel until it shows
// the overlay's dim (black at 45 %). Prints "press_ms <ms>" (or "press_ms timeout").
//   wl-press-probe X Y -- command [args...]
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/linux/wayland/wayland_screen_capture.hpp"

extern char** environ;

namespace {
// The pixel's B, G, R at (x, y) of the first monitor.
bool sample(shell::ScreenCapture& screen, std::uint32_t x, std::uint32_t y, int out[3]) {
  auto shot = screen.capture_screen();
  if (!shot || shot->empty()) return false;
  const auto& m = shot->front();
  if (x >= m.width || y >= m.height) return false;
  const auto* p = m.xrgb.data() + (std::size_t{y} * m.width + x) * 4;
  for (int i = 0; i < 3; ++i) out[i] = p[i];
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || std::strcmp(argv[3], "--") != 0) {
    std::fprintf(stderr, "usage: wl-press-probe X Y -- command...\n");
    return 2;
  }
  const auto x = static_cast<std::uint32_t>(std::atoi(argv[1]));
  const auto y = static_cast<std::uint32_t>(std::atoi(argv[2]));
  shell::linux_backend::WaylandScreenCapture screen;
  int before[3], now[3];
  if (!sample(screen, x, y, before)) {
    std::fprintf(stderr, "wl-press-probe: cannot read the screen\n");
    return 1;
  }
  auto dimmed = [&] {
    for (int i = 0; i < 3; ++i) {
      const int want = before[i] * 55 / 100;
      if (now[i] < want - 3 || now[i] > want + 3) return false;
    }
    return true;
  };
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  pid_t child = 0;
  if (posix_spawnp(&child, argv[4], nullptr, nullptr, argv + 4, environ) != 0) {
    std::fprintf(stderr, "wl-press-probe: cannot run %s\n", argv[4]);
    return 1;
  }
  bool seen = false;
  while (Clock::now() - start < std::chrono::seconds(10)) {
    if (sample(screen, x, y, now) && dimmed()) {
      seen = true;
      break;
    }
  }
  const auto ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  int status = 0;
  waitpid(child, &status, 0);
  if (seen) {
    std::printf("press_ms %.1f\n", ms);
  } else {
    std::printf("press_ms timeout\n");
  }
  return seen ? 0 : 1;
}
