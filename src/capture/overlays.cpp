#include "capture/overlays.hpp"

#include <charconv>
#include <cmath>

#include "base/log.hpp"
#include "capture/monitor_capture.hpp"

namespace zevrik {

namespace {
constexpr std::string_view kOverlayPrefix = "overlay-";

AppError no_capture() { return AppError::capture("Yakalama yok"); }
}  // namespace

std::string shortest_float(float value) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

std::string overlay_info_json(const CapturedMonitor& m) {
  std::string out;
  out.reserve(128);
  out += "{\"index\":" + std::to_string(m.index);
  out += ",\"name\":" + nlohmann::json(m.name).dump();
  out += ",\"x\":" + std::to_string(m.x);
  out += ",\"y\":" + std::to_string(m.y);
  out += ",\"width\":" + std::to_string(m.width);
  out += ",\"height\":" + std::to_string(m.height);
  out += ",\"scaleFactor\":";
  if (std::isfinite(m.scale_factor)) {
    std::string number = shortest_float(m.scale_factor);
    // A JSON reader keeps it a float either way; the written form says it is one.
    if (number.find_first_of(".e") == std::string::npos) number += ".0";
    out += number;
  } else {
    out += "null";
  }
  out += ",\"isPrimary\":";
  out += m.is_primary ? "true" : "false";
  out += '}';
  return out;
}

shell::WindowOptions overlay_window_options(const CapturedMonitor& m) {
  // max() with a NaN scale gives 0.5: the comparison is false.
  const float s = m.scale_factor > 0.5F ? m.scale_factor : 0.5F;
  const double sd = s;
  shell::WindowOptions o;
  o.label = std::string(kOverlayPrefix) + std::to_string(m.index);
  o.url = "index.html#overlay/" + std::to_string(m.index);
  o.title = "Ekran görüntüsü";
  o.width = static_cast<double>(m.width) / sd;
  o.height = static_cast<double>(m.height) / sd;
  o.x = static_cast<double>(m.x) / sd;
  o.y = static_cast<double>(m.y) / sd;
  o.resizable = false;
  o.decorations = false;
  o.transparent = true;
  o.always_on_top = true;
  o.skip_taskbar = true;
  o.visible = false;
  o.focus = m.is_primary;
  // On X11 only full screen on the monitor covers it exactly, window manager or not.
  o.fullscreen = true;
  return o;
}

std::string monitor_summary(const CapturedMonitor& m) {
  return "monitör " + std::to_string(m.index) + " '" + m.name + "' " + std::to_string(m.width) +
         "x" + std::to_string(m.height) + " @(" + std::to_string(m.x) + "," + std::to_string(m.y) +
         ") ölçek " + shortest_float(m.scale_factor) + " birincil " +
         (m.is_primary ? "true" : "false");
}

std::string capture_log_line(const CapturedMonitor& m) {
  return "capture: " + monitor_summary(m) + " png " + std::to_string(m.png.size() / 1024) + " KB";
}

std::expected<void, AppError> start_capture(shell::App& app) {
  auto& state = app.lookup_state<AppState>();
  {
    auto capture = state.capture_state.lock();
    if (capture->active) return {};
    capture->active = true;
    auto monitors = capture_monitors(*app.platform().screen);
    if (!monitors) {
      capture->active = false;
      return std::unexpected(monitors.error());
    }
    capture->monitors = std::move(*monitors);
    for (const auto& m : capture->monitors) shell::log_info(capture_log_line(m));
  }
  std::vector<CapturedMonitor> targets;
  {
    auto capture = state.capture_state.lock();
    for (const auto& m : capture->monitors) {
      CapturedMonitor info = m;
      info.png.clear();
      info.png.shrink_to_fit();
      targets.push_back(std::move(info));
    }
  }
  std::size_t built = 0;
  for (const auto& m : targets) {
    if (auto made = app.windows().create_window(overlay_window_options(m)); !made) {
      if (built == 0) {
        // No overlay page exists that could end this capture: leave it here, or every later
        // capture request would do nothing.
        auto capture = state.capture_state.lock();
        capture->monitors.clear();
        capture->active = false;
      }
      return std::unexpected(AppError::other(made.error()));
    }
    ++built;
  }
  return {};
}

void capture_task(shell::App& app) {
  if (auto done = start_capture(app); !done) {
    shell::log_error("capture: " + app_error_message(done.error()));
  }
}

void close_overlays(shell::App& app) {
  for (const auto& label : app.windows().list_windows()) {
    if (label.compare(0, kOverlayPrefix.size(), kOverlayPrefix) == 0) {
      (void)app.windows().control_window(label, shell::WindowAction::Close);
    }
  }
  auto capture = app.lookup_state<AppState>().capture_state.lock();
  capture->monitors.clear();
  capture->active = false;
}

void capture_now_command(shell::App& app, shell::CommandCall& call) {
  auto done = start_capture(app);
  call.reply(done ? shell::Reply::null() : shell::Reply::fail(app_error_to_json(done.error())));
}

void overlay_info_command(shell::App& app, shell::CommandCall& call) {
  auto index = call.read_u64("index");
  if (!index) return call.reply(shell::Reply::fail_text(index.error()));
  std::optional<std::string> info;
  {
    auto capture = app.lookup_state<AppState>().capture_state.lock();
    if (*index < capture->monitors.size()) info = overlay_info_json(capture->monitors[*index]);
  }
  if (!info) return call.reply(shell::Reply::fail(app_error_to_json(no_capture())));
  call.reply(shell::Reply{shell::Reply::Kind::Json, std::move(*info), {}});
}

void overlay_image_command(shell::App& app, shell::CommandCall& call) {
  auto index = call.read_u64("index");
  if (!index) return call.reply(shell::Reply::fail_text(index.error()));
  std::optional<shell::Bytes> png;
  {
    auto capture = app.lookup_state<AppState>().capture_state.lock();
    if (*index < capture->monitors.size()) png = capture->monitors[*index].png;
  }
  if (!png) return call.reply(shell::Reply::fail(app_error_to_json(no_capture())));
  call.reply(shell::Reply::raw(std::move(*png)));
}

void overlay_cancel_command(shell::App& app, shell::CommandCall& call) {
  close_overlays(app);
  call.reply(shell::Reply::null());
}

}  // namespace zevrik
