#pragma once
// A capture's two phases: freeze every monitor and keep the records, then one overlay window per
// monitor until close_overlays. The capture-active flag keeps a second capture out meanwhile.
#include <expected>
#include <string>

#include "base/app_error_fwd.hpp"
#include "shell/app.hpp"
#include "state/app_state.hpp"

namespace capture {

// hide_main: the main window asked, and must not be in its own capture.
std::expected<void, base::AppError> start_capture(shell::App& app, bool hide_main = false);

// The hotkey's task: start_capture, its failure logged as "capture: {}".
void capture_task(shell::App& app);

// Hides the overlay windows (kept for the next capture), ends the capture, forgets its records.
void close_overlays(shell::App& app);

// An overlay window's own events: Escape pressed in it, or its page failed. Either ends the
// capture that shows, the same end as overlay_cancel.
void on_overlay_window_event(shell::App& app, const std::string& label,
                             shell::WindowEventKind kind);

// Builds the hidden overlay windows for the monitors as they are now, ahead of any capture.
void prepare_overlays(shell::App& app);

// The shortest decimal text that reads back as the same 32-bit value ("1", "1.25").
std::string shortest_float(float value);

// OverlayInfo as compact JSON: the record without its image; a scale factor that is not finite
// is null.
std::string overlay_info_json(const state::CapturedMonitor& monitor);

// The overlay window of one monitor, placed and sized in logical pixels.
shell::WindowOptions overlay_window_options(const state::CapturedMonitor& monitor);

// "monitör <index> '<name>' <w>x<h> @(<x>,<y>) ölçek <scale> birincil <primary>".
std::string monitor_summary(const state::CapturedMonitor& monitor);

// "capture: monitör ..." for one captured monitor, written when the capture is taken.
std::string capture_log_line(const state::CapturedMonitor& monitor);
// "png: monitör <index> <KB> KB", written once that monitor's PNG is encoded.
std::string png_log_line(const state::CapturedMonitor& monitor);

// The page commands of the capture.
void capture_now_command(shell::App& app, shell::CommandCall& call);
void overlay_info_command(shell::App& app, shell::CommandCall& call);
void overlay_image_command(shell::App& app, shell::CommandCall& call);
void overlay_cancel_command(shell::App& app, shell::CommandCall& call);

}  // namespace capture
