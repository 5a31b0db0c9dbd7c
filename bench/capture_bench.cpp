// Capture, PNG encoding and the whole capture_monitors for every monitor of the display, with
// a desktop-like picture on the screen (flat windows, lines of text, one photo).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/app_error.hpp"
#include "base/image_codec.hpp"
#include "capture/monitor_capture.hpp"
#include "shell/linux/x11/x11_screen_capture.hpp"

namespace {

std::uint32_t mix(std::uint32_t x, std::uint32_t y) {
  std::uint32_t h = x * 0x9E3779B1U ^ y * 0x85EBCA77U;
  h ^= h >> 15;
  h *= 0x2C1B3C6DU;
  return h ^ (h >> 12);
}

// Returns a 0xRRGGBB colour for pixel (x, y) of a w×h screen. The photo test runs first, so it
// wins where it overlaps the window. For w=1920 the window spans 192 < x < 1344, and the photo
// starts at x > 1152.
std::uint32_t desktop_pixel(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
  // A photo in the lower right fifth.
  if (x > w * 3 / 5 && y > h * 3 / 5) {
    // Noise from 0 to 31 that is shared by each 2×2 block, so the photo compresses less than the
    // flat areas do.
    const std::uint32_t n = mix(x / 2, y / 2) & 0x1F;
    return ((x * 255 / w + n) & 0xFF) << 16 | ((y * 255 / h + n) & 0xFF) << 8 |
           ((x + y) / 16 & 0xFF);
  }
  // A window with lines of "text": short dark runs on white.
  if (x > w / 10 && x < w * 7 / 10 && y > h / 10 && y < h * 8 / 10) {
    if (y < h / 10 + 32) return 0x2B579A;  // title bar
    // Ten rows out of every twenty are text rows (y % 20 from 6 to 15); the rows between them stay
    // white.
    const bool text_row = (y % 20) >= 6 && (y % 20) < 16;
    // Cells 7 pixels wide and one text row high are inked for about three values of mix in four;
    // inside an inked cell, about 3 pixels in 8 turn dark.
    const bool glyph = (mix(x / 7, y / 20) & 3) != 0 && (mix(x, y) & 7) < 3;
    return text_row && glyph ? 0x202020 : 0xFFFFFF;
  }
  // Only the green byte changes: it adds y*64/h, which is at most 63, so it rises from 0x30 to at
  // most 0x6F and never carries into red.
  return 0x103050 + ((y * 64 / h) << 8);  // the wallpaper's gradient
}

void paint_screen() {
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) {
    std::fprintf(stderr, "capture_bench: no X display\n");
    std::exit(1);
  }
  const int screen = DefaultScreen(dpy);
  const auto w = static_cast<unsigned>(DisplayWidth(dpy, screen));
  const auto h = static_cast<unsigned>(DisplayHeight(dpy, screen));
  const auto depth = static_cast<unsigned>(DefaultDepth(dpy, screen));
  // The XImage takes this buffer, and XDestroyImage frees it below. With bitmap_pad 32 and
  // bytes_per_line 0, Xlib works out each row as w*4 bytes.
  auto* data = static_cast<char*>(std::malloc(std::size_t{w} * h * 4));
  XImage* image =
      XCreateImage(dpy, DefaultVisual(dpy, screen), depth, ZPixmap, 0, data, w, h, 32, 0);
  for (unsigned y = 0; y < h; ++y) {
    for (unsigned x = 0; x < w; ++x)
      XPutPixel(image, static_cast<int>(x), static_cast<int>(y), desktop_pixel(x, y, w, h));
  }
  const Window root = RootWindow(dpy, screen);
  const Pixmap pixmap = XCreatePixmap(dpy, root, w, h, depth);
  XPutImage(dpy, pixmap, DefaultGC(dpy, screen), image, 0, 0, 0, 0, w, h);
  XDestroyImage(image);
  XSetWindowBackgroundPixmap(dpy, root, pixmap);
  XClearWindow(dpy, root);
  // The root window keeps the pixmap as its background, so freeing this handle here does not clear
  // the screen.
  XFreePixmap(dpy, pixmap);
  XSync(dpy, False);
  // Keep the background: our resources would go with the connection otherwise.
  XSetCloseDownMode(dpy, RetainPermanent);
  XCloseDisplay(dpy);
}

void BM_CaptureScreen(benchmark::State& state) {
  shell::linux_backend::X11ScreenCapture backend;
  for (auto _ : state) {
    auto shot = backend.capture_screen();
    if (!shot) state.SkipWithError(shot.error().c_str());
    benchmark::DoNotOptimize(shot);
  }
}

// The monitor points into main's capture, which stays alive until RunSpecifiedBenchmarks returns.
void BM_EncodePng(benchmark::State& state, const shell::ScreenMonitor* monitor) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto png = base::encode_png_xrgb(monitor->xrgb, monitor->width, monitor->height);
    if (!png) state.SkipWithError(png.error().c_str());
    bytes = png ? png->size() : 0;
    benchmark::DoNotOptimize(png);
  }
  // These counters report the last iteration's PNG size, and every iteration encodes the same
  // pixels.
  state.counters["png_bytes"] = static_cast<double>(bytes);
  state.counters["pixels"] = static_cast<double>(std::size_t{monitor->width} * monitor->height);
}

void BM_CaptureMonitors(benchmark::State& state) {
  shell::linux_backend::X11ScreenCapture backend;
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto monitors = capture::capture_monitors(backend);
    if (!monitors) state.SkipWithError(monitors.error().message.c_str());
    // The total is reset on each pass, so the counter reports one capture and not the sum over all
    // iterations.
    bytes = 0;
    if (monitors) {
      for (const auto& m : *monitors) bytes += m.png.size();
    }
    benchmark::DoNotOptimize(monitors);
  }
  state.counters["png_bytes"] = static_cast<double>(bytes);
}

}  // namespace

int main(int argc, char** argv) {
  // The screen is painted before any capture, so every benchmark reads the same desktop-like
  // picture.
  paint_screen();
  shell::linux_backend::X11ScreenCapture backend;
  // This one capture supplies the monitor list; each monitor gets its own encode benchmark, named
  // after its size.
  auto shot = backend.capture_screen();
  if (!shot) {
    std::fprintf(stderr, "capture_bench: %s\n", shot.error().c_str());
    return 1;
  }
  benchmark::RegisterBenchmark("capture_screen/all", BM_CaptureScreen)
      ->Unit(benchmark::kMillisecond);
  for (const shell::ScreenMonitor& m : *shot) {
    const std::string name =
        "encode_png/" + std::to_string(m.width) + "x" + std::to_string(m.height);
    benchmark::RegisterBenchmark(name.c_str(), BM_EncodePng, &m)->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("capture_monitors/all", BM_CaptureMonitors)
      ->Unit(benchmark::kMillisecond);
  // Initialize runs after registration, so its command-line filters apply to the names registered
  // above.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
