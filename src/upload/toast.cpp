/*
 * Keeps one toast window and the last payload shown in it. show_toast creates the window under a
 * mutex if it is not there yet, moves it near the bottom-right of the primary monitor, stores the
 * payload in AppState's pending_toast and emits it as the "toast" event. mark_toast_copy edits
 * that stored payload and emits it again, and toast_payload_command answers with it.
 */
#include "upload/toast.hpp"

#include <cmath>
#include <limits>
#include <mutex>

#include "base/log.hpp"
#include "state/app_state.hpp"

namespace upload {

namespace {
constexpr double kToastWidth = 360;
constexpr double kToastHeight = 120;
constexpr double kRightMargin = 16;
constexpr double kBottomMargin = 64;

// Halves away from zero, limited to the 32-bit range, NaN as 0.
std::int32_t to_pixel(double value) {
  if (std::isnan(value)) return 0;
  // std::round sends halves away from zero: 2.5 gives 3 and -2.5 gives -3. Clamping before the
  // cast keeps out-of-range values from an undefined conversion.
  const double rounded = std::round(value);
  if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(rounded);
}

// Upload tasks and queue passes may toast at once; only one of them may build the window.
std::mutex toast_window_mutex;
}  // namespace

shell::WindowOptions toast_window_options() {
  shell::WindowOptions o;
  o.label = state::kToastLabel;
  o.url = "index.html#toast";
  o.title = "Bildirim";
  o.width = kToastWidth;
  o.height = kToastHeight;
  o.resizable = false;
  o.visible = false;
  o.transparent = true;
  o.decorations = false;
  o.always_on_top = true;
  o.focus = false;
  o.skip_taskbar = true;
  return o;
}

std::pair<std::int32_t, std::int32_t> toast_position(double x, double y, double width,
                                                     double height, double scale) {
  // For a monitor at (0, 0) of 1920x1080 at scale 1, this gives (1920-360-16, 1080-120-64) =
  // (1544, 896). At scale 2 on 3840x2160, it gives (3088, 1792).
  return {to_pixel(x + ((width - kToastWidth * scale) - kRightMargin * scale)),
          to_pixel(y + ((height - kToastHeight * scale) - kBottomMargin * scale))};
}

void show_toast(shell::App& app, nlohmann::json payload) {
  auto& windows = app.windows();
  {
    std::lock_guard lock(toast_window_mutex);
    // The lookup and the creation share one lock, so two callers racing here cannot both create
    // the window.
    if (!windows.find_window(state::kToastLabel)) {
      if (auto made = windows.create_window(toast_window_options()); !made) {
        base::log_error("toast: " + made.error());
        return;
      }
    }
  }
  // With no primary monitor reported, the window keeps whatever position it already had.
  if (const auto monitor = windows.query_primary_monitor()) {
    const auto [x, y] = toast_position(monitor->x, monitor->y, monitor->width, monitor->height,
                                       monitor->scale_factor);
    (void)windows.set_window_position(state::kToastLabel, x, y);
  }
  // nlohmann::json keeps object keys sorted, so every nested object goes out in ascending order.
  std::string text = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  *app.lookup_state<state::AppState>().pending_toast.lock() = std::move(payload);
  (void)app.events().emit_app_event("toast", std::move(text));
}

void mark_toast_copy(shell::App& app, const std::string& id, bool made) {
  std::string text;
  {
    auto kept = app.lookup_state<state::AppState>().pending_toast.lock();
    // The payload changes only when the stored toast is an uploaded one for this same image id.
    // Otherwise nothing is emitted.
    if (!*kept || (**kept).value("kind", "") != "uploaded" || !(**kept).contains("image") ||
        (**kept)["image"].value("id", "") != id) {
      return;
    }
    // On success the key is removed rather than set to false, so it is absent, as an UploadedToast
    // without copyFailed is.
    if (made) {
      (**kept).erase("copyFailed");
    } else {
      (**kept)["copyFailed"] = true;
    }
    text = (**kept).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  (void)app.events().emit_app_event("toast", std::move(text));
}

void toast_payload_command(shell::App& app, shell::CommandCall& call) {
  // The payload is copied out under the lock and serialized after the lock is released.
  std::optional<nlohmann::json> stored = *app.lookup_state<state::AppState>().pending_toast.lock();
  if (!stored) return call.reply(shell::Reply::null());
  call.reply({shell::Reply::Kind::Json,
              stored->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
              {}});
}

}  // namespace upload
