#pragma once
// Freezes every monitor: one CapturedMonitor per monitor, its image already encoded as PNG.
#include <expected>
#include <vector>

#include "base/app_error.hpp"
#include "shell/screen_capture.hpp"
#include "state/app_state.hpp"

namespace capture {

// The record of one monitor, without its image.
state::CapturedMonitor monitor_record(const shell::ScreenMonitor& monitor, std::uint64_t index);

// Every monitor in enumeration order with index = position, or CAPTURE with the failing
// component's text ("Monitör bulunamadı" when there is no monitor). Never a partial list.
// Touches no shared state; any thread may call it.
std::expected<std::vector<state::CapturedMonitor>, base::AppError> capture_monitors(
    shell::ScreenCapture& screen);

}  // namespace capture
