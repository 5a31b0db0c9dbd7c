#pragma once
// Monitor capture on Wayland: wlr-screencopy, one frame per output at its own size, where the
// compositor offers it; otherwise the desktop portal's Screenshot, cut into the outputs.
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "shell/screen_capture.hpp"

namespace shell::linux_backend {

class WaylandOutputs;

class WaylandScreenCapture final : public ScreenCapture {
 public:
  enum class Route { Best, Portal };
  explicit WaylandScreenCapture(Route route = Route::Best);
  ~WaylandScreenCapture() override;
  WaylandScreenCapture(const WaylandScreenCapture&) = delete;
  WaylandScreenCapture& operator=(const WaylandScreenCapture&) = delete;

  // A connection of its own to the compositor, opened on the first call and kept; calls from
  // several threads take turns on it.
  std::expected<std::vector<ScreenMonitor>, std::string> capture_screen() override;
  std::expected<std::vector<ScreenMonitor>, std::string> list_monitors() override;

  // Shows a notification (title, body); used when the portal keeps the capture waiting, as it
  // does while it asks the user. Set before the first capture.
  std::function<void(const std::string&, const std::string&)> notify;

 private:
  std::expected<linux_backend::WaylandOutputs*, std::string> outputs();

  Route route_;
  std::mutex mutex_;
  std::unique_ptr<linux_backend::WaylandOutputs> outputs_;
};

}  // namespace shell::linux_backend
