/*
 * Keeps a Wayland connection of its own to list the outputs and to bind wl_shm and the wlr
 * screencopy manager. The registry listener binds each wl_output and, once the xdg-output manager
 * is known, an xdg-output for it; their events fill the WaylandOutput records held in outputs_.
 * connect needs two round trips before those records are filled, refresh keeps them current
 * without blocking, and monitors turns them into ScreenMonitor entries in physical pixels.
 */
#include "shell/linux/wayland/wayland_outputs.hpp"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <wlr-screencopy-unstable-v1-client.h>
#include <xdg-output-unstable-v1-client.h>

namespace shell::linux_backend {

// Versions we speak; a compositor with less gives us its own.
constexpr std::uint32_t kOutputVersion = 3;
constexpr std::uint32_t kXdgOutputVersion = 3;
constexpr std::uint32_t kScreencopyVersion = 3;

// Each WaylandOutput sits behind a unique_ptr, so the data pointer given to its listeners stays
// valid while outputs_ grows or shrinks.
struct WaylandOutputs::Listeners {
  static void geometry(void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t,
                       std::int32_t, std::int32_t, const char*, const char* model,
                       std::int32_t transform) {
    auto* out = static_cast<WaylandOutput*>(data);
    // xdg-output's logical position wins when it is there.
    if (!out->xdg) {
      out->x = x;
      out->y = y;
    }
    // The model is only a fallback; an xdg-output description replaces it when one comes.
    if (out->description.empty() && model) out->description = model;
    out->transform = transform;
  }
  static void mode(void* data, wl_output*, std::uint32_t flags, std::int32_t w, std::int32_t h,
                   std::int32_t) {
    // Only the current mode gives the output's pixel size; the other listed modes are skipped.
    if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
    auto* out = static_cast<WaylandOutput*>(data);
    out->mode_w = w;
    out->mode_h = h;
  }
  static void done(void*, wl_output*) {}
  static void scale(void* data, wl_output*, std::int32_t factor) {
    // A factor below 1 is taken as 1.
    static_cast<WaylandOutput*>(data)->scale = std::max(factor, 1);
  }
  static void name(void*, wl_output*, const char*) {}  // xdg-output's name is used
  static void description(void*, wl_output*, const char*) {}
  static constexpr wl_output_listener output{geometry, mode, done, scale, name, description};

  static void xdg_position(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
    auto* out = static_cast<WaylandOutput*>(data);
    out->x = x;
    out->y = y;
  }
  static void xdg_size(void* data, zxdg_output_v1*, std::int32_t w, std::int32_t h) {
    auto* out = static_cast<WaylandOutput*>(data);
    out->logical_w = w;
    out->logical_h = h;
  }
  static void xdg_done(void*, zxdg_output_v1*) {}
  static void xdg_name(void* data, zxdg_output_v1*, const char* name) {
    static_cast<WaylandOutput*>(data)->name = name ? name : "";
  }
  static void xdg_description(void* data, zxdg_output_v1*, const char* text) {
    static_cast<WaylandOutput*>(data)->description = text ? text : "";
  }
  static constexpr zxdg_output_v1_listener xdg{xdg_position, xdg_size, xdg_done, xdg_name,
                                               xdg_description};

  static void global(void* data, wl_registry* registry, std::uint32_t name, const char* iface,
                     std::uint32_t version) {
    auto& self = *static_cast<WaylandOutputs*>(data);
    if (std::strcmp(iface, wl_output_interface.name) == 0) {
      auto out = std::make_unique<WaylandOutput>();
      out->global = name;
      out->output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface,
                                                             std::min(version, kOutputVersion)));
      wl_output_add_listener(out->output, &output, out.get());
      // The manager and the outputs may be announced in either order: an output after the manager
      // gets its xdg-output here, outputs before it get theirs when the manager arrives, and
      // add_xdg skips one that already has it.
      if (self.xdg_manager_) self.add_xdg(*out);
      self.outputs_.push_back(std::move(out));
    } else if (std::strcmp(iface, wl_shm_interface.name) == 0) {
      self.shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(iface, zxdg_output_manager_v1_interface.name) == 0) {
      self.xdg_manager_ = static_cast<zxdg_output_manager_v1*>(wl_registry_bind(
          registry, name, &zxdg_output_manager_v1_interface, std::min(version, kXdgOutputVersion)));
      for (auto& out : self.outputs_) self.add_xdg(*out);
    } else if (std::strcmp(iface, zwlr_screencopy_manager_v1_interface.name) == 0) {
      self.screencopy_ = static_cast<zwlr_screencopy_manager_v1*>(
          wl_registry_bind(registry, name, &zwlr_screencopy_manager_v1_interface,
                           std::min(version, kScreencopyVersion)));
    }
  }
  static void global_remove(void* data, wl_registry*, std::uint32_t name) {
    auto& outs = static_cast<WaylandOutputs*>(data)->outputs_;
    auto it = std::find_if(outs.begin(), outs.end(),
                           [name](const auto& out) { return out->global == name; });
    // Only outputs are tracked; other removed globals are ignored.
    if (it == outs.end()) return;
    if ((*it)->xdg) zxdg_output_v1_destroy((*it)->xdg);
    wl_output_destroy((*it)->output);
    outs.erase(it);
  }
  static constexpr wl_registry_listener registry{global, global_remove};
};

void WaylandOutputs::add_xdg(WaylandOutput& out) {
  if (out.xdg) return;
  out.xdg = zxdg_output_manager_v1_get_xdg_output(xdg_manager_, out.output);
  zxdg_output_v1_add_listener(out.xdg, &Listeners::xdg, &out);
}

std::expected<std::unique_ptr<WaylandOutputs>, std::string> WaylandOutputs::connect() {
  std::unique_ptr<WaylandOutputs> self(new WaylandOutputs());
  // A null name takes the display from the environment (WAYLAND_DISPLAY).
  self->display_ = wl_display_connect(nullptr);
  if (!self->display_) {
    return std::unexpected(std::string("cannot connect to the Wayland compositor: ") +
                           std::strerror(errno));
  }
  self->registry_ = wl_display_get_registry(self->display_);
  wl_registry_add_listener(self->registry_, &Listeners::registry, self.get());
  // The globals, then what the outputs and their xdg-outputs say about themselves.
  if (auto ok = self->roundtrip(); !ok) return std::unexpected(ok.error());
  if (auto ok = self->roundtrip(); !ok) return std::unexpected(ok.error());
  // Screencopy is optional at this point; only shared memory is required.
  if (!self->shm_) return std::unexpected(std::string("the compositor offers no wl_shm"));
  return self;
}

WaylandOutputs::~WaylandOutputs() {
  // display_ is null only when connect failed before anything else was made.
  if (!display_) return;
  for (auto& out : outputs_) {
    if (out->xdg) zxdg_output_v1_destroy(out->xdg);
    wl_output_destroy(out->output);
  }
  if (screencopy_) zwlr_screencopy_manager_v1_destroy(screencopy_);
  if (xdg_manager_) zxdg_output_manager_v1_destroy(xdg_manager_);
  if (shm_) wl_shm_destroy(shm_);
  if (registry_) wl_registry_destroy(registry_);
  wl_display_disconnect(display_);
}

std::expected<void, std::string> WaylandOutputs::roundtrip() {
  // wl_display_get_error gives an errno value, which strerror names.
  if (wl_display_roundtrip(display_) < 0) {
    return std::unexpected(std::string("the Wayland connection failed: ") +
                           std::strerror(wl_display_get_error(display_)));
  }
  return {};
}

// What the compositor has sent since the last look, without waiting for more: a round trip
// here would put the compositor's answer time in front of every capture.
std::expected<void, std::string> WaylandOutputs::dispatch_arrived() {
  auto failed = [this] {
    return std::unexpected(std::string("the Wayland connection failed: ") +
                           std::strerror(wl_display_get_error(display_)));
  };
  // prepare_read fails while events are already queued; those are dispatched first, as libwayland
  // requires before a read.
  while (wl_display_prepare_read(display_) != 0) {
    if (wl_display_dispatch_pending(display_) < 0) return failed();
  }
  wl_display_flush(display_);
  pollfd waiting{wl_display_get_fd(display_), POLLIN, 0};
  // A timeout of 0 reads only what has already arrived. Each successful prepare_read is followed
  // by exactly one read or one cancel.
  if (::poll(&waiting, 1, 0) > 0) {
    if (wl_display_read_events(display_) < 0) return failed();
  } else {
    wl_display_cancel_read(display_);
  }
  if (wl_display_dispatch_pending(display_) < 0) return failed();
  return {};
}

std::expected<void, std::string> WaylandOutputs::refresh() {
  // A new output's own events follow its global in a round of their own.
  const auto count = outputs_.size();
  if (auto ok = dispatch_arrived(); !ok) return ok;
  // A new output global was bound during dispatch; its mode and xdg events need a full round trip
  // to arrive.
  if (outputs_.size() != count) return roundtrip();
  return {};
}

std::pair<std::uint32_t, std::uint32_t> physical_size(const WaylandOutput& out) {
  // A negative or unset mode counts as 0.
  const auto w = static_cast<std::uint32_t>(std::max(out.mode_w, 0));
  const auto h = static_cast<std::uint32_t>(std::max(out.mode_h, 0));
  // 90 and 270 degrees, flipped or not, swap the sides.
  const bool turned = (out.transform & 1) != 0;
  return turned ? std::pair{h, w} : std::pair{w, h};
}

std::vector<ScreenMonitor> WaylandOutputs::monitors() const {
  std::vector<ScreenMonitor> monitors;
  bool have_primary = false;
  for (const auto& out : outputs_) {
    auto [w, h] = physical_size(*out);
    ScreenMonitor m;
    m.id = out->global;
    m.name = out->name.empty() ? out->description : out->name;
    m.width = w;
    m.height = h;
    // Physical over logical width: a 2880-pixel output shown 1920 wide gives 1.5. Without an
    // xdg-output size the integer wl_output scale is used.
    m.scale_factor = out->logical_w > 0 && w > 0
                         ? static_cast<float>(w) / static_cast<float>(out->logical_w)
                         : static_cast<float>(out->scale);
    // Monitors are placed in physical pixels, as the overlays divide by the scale again.
    m.x = static_cast<std::int32_t>(std::lround(out->x * static_cast<double>(m.scale_factor)));
    m.y = static_cast<std::int32_t>(std::lround(out->y * static_cast<double>(m.scale_factor)));
    // The first output at the logical origin is primary; when none sits there, the first one
    // listed is.
    m.is_primary = out->x == 0 && out->y == 0 && !have_primary;
    have_primary = have_primary || m.is_primary;
    monitors.push_back(std::move(m));
  }
  if (!have_primary && !monitors.empty()) monitors.front().is_primary = true;
  return monitors;
}

}  // namespace shell::linux_backend
