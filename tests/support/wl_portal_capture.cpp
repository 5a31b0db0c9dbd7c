// Captures the screen through the desktop portal's Screenshot call, as the Wayland backend
// does where the compositor has no screencopy, and writes each monitor's pixels to
// <folder>/monitor-<n>.png with one line per monitor ("<n> <name> <x>,<y> <w>x<h> <scale>").
//   wl-portal-capture <folder>
#include <cstdio>
#include <string>

#include "base/app_error.hpp"
#include "base/image_codec.hpp"
#include "base/whole_file.hpp"
#include "shell/linux/wayland/wayland_screen_capture.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: wl-portal-capture FOLDER\n");
    return 2;
  }
  shell::linux_backend::WaylandScreenCapture capture(
      shell::linux_backend::WaylandScreenCapture::Route::Portal);
  auto monitors = capture.capture_screen();
  if (!monitors) {
    std::fprintf(stderr, "capture failed: %s\n", monitors.error().c_str());
    return 1;
  }
  for (std::size_t i = 0; i < monitors->size(); ++i) {
    const auto& m = (*monitors)[i];
    auto png = base::encode_png_xrgb(m.xrgb, m.width, m.height);
    if (!png) {
      std::fprintf(stderr, "encoding failed: %s\n", png.error().c_str());
      return 1;
    }
    const std::string path = std::string(argv[1]) + "/monitor-" + std::to_string(i) + ".png";
    if (!base::write_whole_file(path, *png)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("%zu %s %d,%d %ux%u %g\n", i, m.name.c_str(), m.x, m.y, m.width, m.height,
                static_cast<double>(m.scale_factor));
  }
  return 0;
}
