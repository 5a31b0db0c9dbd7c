#pragma once
// A Wayland connection of our own (never GDK's) with the compositor's outputs, their layout
// from xdg-output, and the globals a capture needs. Not thread-safe: its owner takes turns.
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "shell/screen_capture.hpp"

struct wl_display;
struct wl_registry;
struct wl_output;
struct wl_shm;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;
struct zwlr_screencopy_manager_v1;

namespace shell::linux_backend {

struct WaylandOutput {
  std::uint32_t global = 0;  // the registry's name for it
  wl_output* output = nullptr;
  zxdg_output_v1* xdg = nullptr;
  std::string name, description;
  std::int32_t x = 0, y = 0;                  // layout position, logical pixels
  std::int32_t logical_w = 0, logical_h = 0;  // 0 without xdg-output
  std::int32_t mode_w = 0, mode_h = 0;        // current mode, before the transform
  std::int32_t scale = 1;
  std::int32_t transform = 0;
};

class WaylandOutputs {
 public:
  // $WAYLAND_DISPLAY; fails with a text when there is no compositor or it has no wl_shm.
  static std::expected<std::unique_ptr<WaylandOutputs>, std::string> connect();
  ~WaylandOutputs();
  WaylandOutputs(const WaylandOutputs&) = delete;
  WaylandOutputs& operator=(const WaylandOutputs&) = delete;

  // Takes in what the compositor announced since the last call (outputs come and go).
  std::expected<void, std::string> refresh();
  // Blocks until the compositor has handled every request sent so far and its answers are in.
  std::expected<void, std::string> roundtrip();
  // Takes in the events that have arrived, without waiting for any.
  std::expected<void, std::string> dispatch_arrived();

  wl_display* display() const { return display_; }
  wl_shm* shm() const { return shm_; }
  zwlr_screencopy_manager_v1* screencopy() const { return screencopy_; }
  const std::vector<std::unique_ptr<WaylandOutput>>& outputs() const { return outputs_; }

  // The outputs as monitors without pixels: position and size in physical pixels, the scale
  // from the logical size where xdg-output gives it; the output at the layout's origin is the
  // primary one (Wayland has none), else the first.
  std::vector<ScreenMonitor> monitors() const;

  struct Listeners;

 private:
  WaylandOutputs() = default;
  void add_xdg(WaylandOutput& out);

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_shm* shm_ = nullptr;
  zxdg_output_manager_v1* xdg_manager_ = nullptr;
  zwlr_screencopy_manager_v1* screencopy_ = nullptr;
  std::vector<std::unique_ptr<WaylandOutput>> outputs_;
};

// The size in physical pixels that an output shows, its transform applied.
std::pair<std::uint32_t, std::uint32_t> physical_size(const WaylandOutput& out);

}  // namespace shell::linux_backend
