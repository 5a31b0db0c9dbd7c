/*
 * Turns one screen shot into per-monitor records: capture_monitors asks the ScreenCapture for
 * every monitor, encodes each one's XRGB pixels to PNG in turn, and fills the other fields through
 * monitor_record. Any failure, whether of the shot or of one encoding, returns CAPTURE at once and
 * drops the records built so far.
 */
#include "capture/monitor_capture.hpp"

#include <utility>

#include "base/image_codec.hpp"

namespace capture {

state::CapturedMonitor monitor_record(const shell::ScreenMonitor& monitor, std::uint64_t index) {
  state::CapturedMonitor record;
  record.index = index;
  record.name = monitor.name;
  record.x = monitor.x;
  record.y = monitor.y;
  record.width = monitor.width;
  record.height = monitor.height;
  record.scale_factor = monitor.scale_factor;
  record.is_primary = monitor.is_primary;
  return record;
}

std::expected<std::vector<state::CapturedMonitor>, base::AppError> capture_monitors(
    shell::ScreenCapture& screen) {
  auto shot = screen.capture_screen();
  // The shell's error text is moved into the CAPTURE error, and no record is built.
  if (!shot) return std::unexpected(base::AppError::capture(std::move(shot.error())));

  std::vector<state::CapturedMonitor> result;
  result.reserve(shot->size());
  for (shell::ScreenMonitor& monitor : *shot) {
    auto png = base::encode_png_xrgb(monitor.xrgb, monitor.width, monitor.height);
    // Only the PNG is kept: drop this monitor's raw pixels before encoding the next one.
    shell::PixelBytes().swap(monitor.xrgb);
    if (!png) return std::unexpected(base::AppError::capture(std::move(png.error())));

    // result.size() before the push is this monitor's position, so indexes run 0, 1, 2 with no
    // gaps.
    state::CapturedMonitor record = monitor_record(monitor, result.size());
    record.png = std::move(*png);
    result.push_back(std::move(record));
  }
  if (result.empty()) return std::unexpected(base::AppError::capture("Monitör bulunamadı"));
  return result;
}

}  // namespace capture
