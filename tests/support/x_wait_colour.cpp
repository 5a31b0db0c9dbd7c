// x-wait-colour <x> <y> <w> <h> <rrggbb> <min pixels> <timeout ms>: reads that part of the
// screen again and again until at least <min pixels> of it have the colour (each channel within
// 24), then prints the milliseconds it waited. Exits 1 when the time runs out first.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr, "usage: x-wait-colour x y w h rrggbb min-pixels timeout-ms\n");
    return 2;
  }
  const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
  const unsigned w = std::strtoul(argv[3], nullptr, 10), h = std::strtoul(argv[4], nullptr, 10);
  const unsigned long rgb = std::strtoul(argv[5], nullptr, 16);
  const long wanted = std::atol(argv[6]);
  const auto timeout = std::chrono::milliseconds(std::atol(argv[7]));
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "x-wait-colour: cannot open the display\n");
    return 1;
  }
  const auto near = [](unsigned long a, unsigned long b) { return (a > b ? a - b : b - a) <= 24; };
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, w, h, AllPlanes, ZPixmap);
    long found = 0;
    for (unsigned j = 0; image && j < h; ++j) {
      for (unsigned i = 0; i < w; ++i) {
        const unsigned long p = XGetPixel(image, static_cast<int>(i), static_cast<int>(j));
        found += near((p >> 16) & 0xff, (rgb >> 16) & 0xff) &&
                 near((p >> 8) & 0xff, (rgb >> 8) & 0xff) && near(p & 0xff, rgb & 0xff);
      }
    }
    if (image) XDestroyImage(image);
    if (found >= wanted) {
      std::printf("%lld\n", static_cast<long long>(waited.count()));
      return 0;
    }
    if (waited > timeout) {
      std::printf("timeout\n");
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
