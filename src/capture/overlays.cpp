#include "capture/overlays.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <utility>

#include "base/app_error.hpp"
#include "base/image_codec.hpp"
#include "base/log.hpp"
#include "capture/monitor_capture.hpp"
#include "capture/own_windows.hpp"
#include "state/window_labels.hpp"

namespace capture {

namespace {
constexpr std::string_view kOverlayPrefix = "overlay-";

base::AppError no_capture() { return base::AppError::capture("Yakalama yok"); }

std::string overlay_label(std::uint64_t index) {
  return std::string(kOverlayPrefix) + std::to_string(index);
}

bool is_overlay_label(const std::string& label) {
  return label.compare(0, kOverlayPrefix.size(), kOverlayPrefix) == 0;
}
}  // namespace

std::string shortest_float(float value) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

std::string overlay_info_json(const state::CapturedMonitor& m) { return base::record::to_text(m); }

shell::WindowOptions overlay_window_options(const state::CapturedMonitor& m) {
  // max() with a NaN scale gives 0.5: the comparison is false.
  const float s = m.scale_factor > 0.5F ? m.scale_factor : 0.5F;
  const double sd = s;
  shell::WindowOptions o;
  o.label = overlay_label(m.index);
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
  // Built ahead and kept: the picture is painted natively under the page.
  o.backdrop = true;
  // The page's own label of a selection's size, for the box drawn natively during a drag.
  o.selection_label = "{w} × {h}";
  return o;
}

std::string monitor_summary(const state::CapturedMonitor& m) {
  return "monitör " + std::to_string(m.index) + " '" + m.name + "' " + std::to_string(m.width) +
         "x" + std::to_string(m.height) + " @(" + std::to_string(m.x) + "," + std::to_string(m.y) +
         ") ölçek " + shortest_float(m.scale_factor) + " birincil " +
         (m.is_primary ? "true" : "false");
}

std::string capture_log_line(const state::CapturedMonitor& m) {
  return "capture: " + monitor_summary(m);
}

std::string png_log_line(const state::CapturedMonitor& m) {
  return "png: monitör " + std::to_string(m.index) + " " + std::to_string(m.png.size() / 1024) +
         " KB";
}

namespace {
bool same_place(const state::CapturedMonitor& a, const state::CapturedMonitor& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height &&
         a.scale_factor == b.scale_factor && a.is_primary == b.is_primary;
}

bool same_layout(const std::vector<state::CapturedMonitor>& a,
                 const std::vector<state::CapturedMonitor>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), same_place);
}

// Every overlay window gone, then one hidden window per monitor with its page loaded. The
// monitors that got a window, and the shell's text when one could not be built.
std::pair<std::vector<state::CapturedMonitor>, std::optional<std::string>> build_overlays(
    shell::App& app, const std::vector<state::CapturedMonitor>& monitors) {
  for (const auto& label : app.windows().list_windows()) {
    if (is_overlay_label(label))
      (void)app.windows().control_window(label, shell::WindowAction::Close);
  }
  std::vector<state::CapturedMonitor> built;
  for (const auto& m : monitors) {
    if (auto made = app.windows().create_window(overlay_window_options(m)); !made) {
      return {std::move(built), made.error()};
    }
    built.push_back(m);
  }
  return {std::move(built), std::nullopt};
}

// The overlay windows stand for the monitors that were just captured: rebuilt when the layout
// changed or a window went away.
std::optional<std::string> ensure_overlays(shell::App& app,
                                           const std::vector<state::CapturedMonitor>& monitors) {
  auto& state = app.lookup_state<state::AppState>();
  bool fits = same_layout(monitors, state.capture_state.lock()->overlay_layout);
  if (fits) {
    const auto labels = app.windows().list_windows();
    for (const auto& m : monitors) {
      fits =
          fits && std::find(labels.begin(), labels.end(), overlay_label(m.index)) != labels.end();
    }
  }
  if (fits) return std::nullopt;
  auto [built, error] = build_overlays(app, monitors);
  state.capture_state.lock()->overlay_layout =
      error ? std::vector<state::CapturedMonitor>{} : std::move(built);
  return error;
}

void answer_waiting(std::vector<shell::CommandCall>& calls, const shell::Reply& reply) {
  for (auto& call : calls) call.reply(reply);
  calls.clear();
}

shell::Reply no_capture_reply() {
  return shell::Reply::fail(base::app_error_to_json(no_capture()));
}

// Encodes one overlay's PNG after the overlays show, stores it with its log line, and answers
// the overlay_image calls that waited for it. The raw pixels go when the encoding ends.
void encode_overlay_png(shell::App& app, std::uint64_t generation, std::uint64_t index,
                        std::shared_ptr<shell::ScreenMonitor> shot) {
  auto png = base::encode_png_xrgb(shot->xrgb, shot->width, shot->height);
  shot.reset();
  std::vector<shell::CommandCall> waiting;
  std::optional<shell::Reply> reply;
  {
    auto capture = app.lookup_state<state::AppState>().capture_state.lock();
    if (capture->generation != generation || index >= capture->monitors.size()) return;
    auto& pending = capture->pngs[index];
    pending.ready = true;
    if (png) {
      capture->monitors[index].png = std::move(*png);
      base::log_info(png_log_line(capture->monitors[index]));
      if (!pending.waiting.empty()) reply = shell::Reply::raw(capture->monitors[index].png);
    } else {
      pending.error = png.error();
      reply = shell::Reply::fail(base::app_error_to_json(base::AppError::capture(png.error())));
    }
    waiting = std::move(pending.waiting);
  }
  if (reply) answer_waiting(waiting, *reply);
}

// Drops the capture's records, ends it and answers every waiting image call with "Yakalama yok".
void end_capture_records(shell::App& app) {
  std::vector<state::PendingPng> pngs;
  {
    auto capture = app.lookup_state<state::AppState>().capture_state.lock();
    capture->monitors.clear();
    pngs = std::move(capture->pngs);
    capture->pngs.clear();
    capture->phase.ended();
  }
  for (auto& p : pngs) answer_waiting(p.waiting, no_capture_reply());
}
}  // namespace

std::expected<void, base::AppError> start_capture(shell::App& app, bool hide_main) {
  hide_own_windows(app, hide_main);
  auto& state = app.lookup_state<state::AppState>();
  std::vector<std::shared_ptr<shell::ScreenMonitor>> shots;
  std::vector<state::CapturedMonitor> targets;
  std::uint64_t generation = 0;
  {
    auto capture = state.capture_state.lock();
    if (!capture->phase.begin_capture()) return {};
    auto shot = app.platform().screen->capture_screen();
    if (!shot || shot->empty()) {
      capture->phase.ended();
      return std::unexpected(base::AppError::capture(shot ? "Monitör bulunamadı" : shot.error()));
    }
    capture->monitors.clear();
    capture->pngs = std::vector<state::PendingPng>(shot->size());
    for (auto& monitor : *shot) {
      capture->monitors.push_back(monitor_record(monitor, capture->monitors.size()));
      shots.push_back(std::make_shared<shell::ScreenMonitor>(std::move(monitor)));
    }
    generation = ++capture->generation;
    targets = capture->monitors;
  }
  // The capture is taken: said now, also when it ends before its PNGs are encoded.
  for (const auto& m : targets) base::log_info(capture_log_line(m));
  if (auto error = ensure_overlays(app, targets)) {
    // No overlay page could end this capture: leave it here, or every later capture request
    // would do nothing.
    end_capture_records(app);
    return std::unexpected(base::AppError::other(*error));
  }
  // The pages reset for the new capture while their windows map.
  (void)app.events().emit_app_event("capture-start", "null");
  std::vector<shell::Backdrop> backdrops;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    // The captured pixels themselves: cairo paints the X server's layout as it is.
    backdrops.push_back({overlay_label(i), std::make_shared<const shell::FrozenPicture>(
                                               shell::frozen_picture_of(shots[i]))});
  }
  if (auto done = app.windows().show_backdrops(std::move(backdrops)); done.error) {
    state.capture_state.lock()->overlay_layout.clear();
    if (done.shown == 0) end_capture_records(app);
    return std::unexpected(base::AppError::other(*done.error));
  }
  // Off the road to the screen: the PNGs are needed only once the editor opens.
  for (std::size_t i = 0; i < shots.size(); ++i) {
    shell::spawn_capture_task(app, [&app, generation, i, shot = std::move(shots[i])]() mutable {
      encode_overlay_png(app, generation, i, std::move(shot));
    });
  }
  return {};
}

void prepare_overlays(shell::App& app) {
  auto& state = app.lookup_state<state::AppState>();
  {
    auto capture = state.capture_state.lock();
    if (!capture->phase.begin_preparing()) return;
  }
  if (auto listed = app.platform().screen->list_monitors(); listed) {
    std::vector<state::CapturedMonitor> monitors;
    for (const auto& m : *listed) monitors.push_back(monitor_record(m, monitors.size()));
    if (auto error = ensure_overlays(app, monitors)) base::log_error("capture: " + *error);
  }
  bool again = false;
  {
    auto capture = state.capture_state.lock();
    again = capture->phase.prepared();
  }
  if (again) capture_task(app);
}

void capture_task(shell::App& app) {
  if (auto done = start_capture(app); !done) {
    base::log_error("capture: " + base::app_error_message(done.error()));
  }
}

void close_overlays(shell::App& app) {
  // Hidden and kept with their pages loaded for the next capture.
  for (const auto& label : app.windows().list_windows()) {
    if (is_overlay_label(label))
      (void)app.windows().control_window(label, shell::WindowAction::Hide);
  }
  (void)app.events().emit_app_event("capture-end", "null");
  end_capture_records(app);
}

void on_overlay_window_event(shell::App& app, const std::string& label,
                             shell::WindowEventKind kind) {
  if (!is_overlay_label(label)) return;
  if (kind != shell::WindowEventKind::CancelRequested && kind != shell::WindowEventKind::PageFailed)
    return;
  bool showing = false;
  {
    auto capture = app.lookup_state<state::AppState>().capture_state.lock();
    showing = capture->phase.capturing();
  }
  if (kind == shell::WindowEventKind::PageFailed) {
    base::log_error("capture: the page of " + label + " failed" +
                    (showing ? "; the capture ends" : ""));
  }
  if (showing) close_overlays(app);
}

void capture_now_command(shell::App& app, shell::CommandCall& call) {
  auto done = start_capture(app, call.window_label() == state::kMainLabel);
  call.reply(done ? shell::Reply::null()
                  : shell::Reply::fail(base::app_error_to_json(done.error())));
}

void overlay_info_command(shell::App& app, shell::CommandCall& call) {
  auto index = call.read_u64("index");
  if (!index) return call.reply(shell::Reply::fail_text(index.error()));
  std::optional<std::string> info;
  {
    auto capture = app.lookup_state<state::AppState>().capture_state.lock();
    if (*index < capture->monitors.size()) info = overlay_info_json(capture->monitors[*index]);
  }
  if (!info) return call.reply(shell::Reply::fail(base::app_error_to_json(no_capture())));
  call.reply(shell::Reply{shell::Reply::Kind::Json, std::move(*info), {}});
}

void overlay_image_command(shell::App& app, shell::CommandCall& call) {
  auto index = call.read_u64("index");
  if (!index) return call.reply(shell::Reply::fail_text(index.error()));
  std::optional<shell::Reply> reply;
  {
    auto capture = app.lookup_state<state::AppState>().capture_state.lock();
    if (*index >= capture->monitors.size()) {
      reply = no_capture_reply();
    } else if (auto& pending = capture->pngs[*index]; !pending.ready) {
      // Answered once its PNG is encoded (or the capture ends).
      pending.waiting.push_back(std::move(call));
      return;
    } else if (pending.error) {
      reply = shell::Reply::fail(base::app_error_to_json(base::AppError::capture(*pending.error)));
    } else {
      reply = shell::Reply::raw(capture->monitors[*index].png);
    }
  }
  call.reply(std::move(*reply));
}

void overlay_cancel_command(shell::App& app, shell::CommandCall& call) {
  close_overlays(app);
  call.reply(shell::Reply::null());
}

}  // namespace capture
