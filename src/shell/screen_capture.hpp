#pragma once
// The platform's screen-capture library: every monitor with its geometry and a copy of its pixels.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace shell {

struct ScreenMonitor {
  std::uint32_t id = 0;  // the platform's numeric handle of the monitor
  std::string name;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;  // physical pixels
  std::uint32_t height = 0;
  float scale_factor = 1.0F;
  bool is_primary = false;
  // width * height opaque RGBA pixels, rows top to bottom.
  std::vector<std::uint8_t> rgba;
};

class ScreenCapture {
 public:
  virtual ~ScreenCapture() = default;

  // Every monitor in the system's enumeration order, or the library's error text.
  // Safe to call from any thread.
  virtual std::expected<std::vector<ScreenMonitor>, std::string> capture_screen() = 0;

  // The same monitors without their pixels (rgba empty), for placing windows ahead of a capture.
  virtual std::expected<std::vector<ScreenMonitor>, std::string> list_monitors() {
    auto monitors = capture_screen();
    if (monitors) {
      for (auto& m : *monitors) std::vector<std::uint8_t>().swap(m.rgba);
    }
    return monitors;
  }
};

}  // namespace shell
