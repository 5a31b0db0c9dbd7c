/*
 * Serves fixed monitors in place of a real screen grab. Tests fill monitors, or set error to make
 * both calls fail. captures counts only capture_screen calls, failed ones included.
 */
#pragma once
// A screen of solid-colour monitors, for captures without an X server.
#include <atomic>

#include "shell/screen_capture.hpp"

namespace testing_support {

class FakeScreen : public shell::ScreenCapture {
 public:
  std::vector<shell::ScreenMonitor> monitors;
  std::string error;  // when set, capture_screen fails with it
  std::atomic<int> captures{0};

  std::expected<std::vector<shell::ScreenMonitor>, std::string> capture_screen() override {
    ++captures;
    if (!error.empty()) return std::unexpected(error);
    return monitors;
  }

  std::expected<std::vector<shell::ScreenMonitor>, std::string> list_monitors() override {
    if (!error.empty()) return std::unexpected(error);
    auto listed = monitors;
    // Only capture_screen hands out pixels; listed copies have them emptied.
    for (auto& m : listed) m.xrgb.clear();
    return listed;
  }

  static shell::ScreenMonitor monitor(std::uint32_t id, std::int32_t x, std::uint32_t w,
                                      std::uint32_t h, bool primary, float scale = 1.0F) {
    shell::ScreenMonitor m;
    m.id = id;
    m.name = "Screen " + std::to_string(id);
    m.x = x;
    m.width = w;
    m.height = h;
    m.is_primary = primary;
    m.scale_factor = scale;
    // Four bytes per pixel, all 0xff; a 2×3 monitor gets 24 bytes.
    m.xrgb.assign(static_cast<std::size_t>(w) * h * 4, 0xff);
    return m;
  }
};

}  // namespace testing_support
