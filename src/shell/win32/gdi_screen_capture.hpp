#pragma once
// Every monitor through GDI: EnumDisplayMonitors for the list, the display mode for each one's
// place and size, BitBlt from the screen for its pixels. The process is made per-monitor DPI
// aware first, so every figure is in physical pixels.
#include "shell/screen_capture.hpp"

namespace shell::win32_backend {

// Per-monitor DPI awareness for the whole process, once; later calls do nothing.
void make_dpi_aware();

class GdiScreenCapture final : public ScreenCapture {
 public:
  GdiScreenCapture() { make_dpi_aware(); }
  std::expected<std::vector<ScreenMonitor>, std::string> capture_screen() override;
  std::expected<std::vector<ScreenMonitor>, std::string> list_monitors() override;

 private:
  std::expected<std::vector<ScreenMonitor>, std::string> monitors(bool with_pixels);
};

}  // namespace shell::win32_backend
