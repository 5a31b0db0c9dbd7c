#pragma once
// Monitor capture on X11: RandR monitors, EDID names, pixels through MIT-SHM or XGetImage.
#include <memory>
#include <mutex>
#include <string>

#include "shell/screen_capture.hpp"

namespace shell::linux_backend {

class X11ScreenCapture final : public ScreenCapture {
 public:
  // display_name empty: $DISPLAY.
  explicit X11ScreenCapture(std::string display_name = {});
  ~X11ScreenCapture() override;
  X11ScreenCapture(const X11ScreenCapture&) = delete;
  X11ScreenCapture& operator=(const X11ScreenCapture&) = delete;

  // Uses an X connection of its own (never GTK's), opened on the first call and kept, with its
  // shared-memory segment, for later ones; calls from several threads take turns on it.
  std::expected<std::vector<ScreenMonitor>, std::string> capture_screen() override;
  // Also readies the memory a capture of the listed monitors needs (with nothing of the
  // screen in it), so the first capture is as quick as the next.
  std::expected<std::vector<ScreenMonitor>, std::string> list_monitors() override;

 private:
  struct Session;
  struct Layout;
  // Under mutex_: the connection, opened on the first call and kept.
  std::expected<Session*, std::string> session();
  // Under mutex_, with the session's error trap set: the monitors as RandR lists them now, with
  // the memory and server copies that reading their pixels takes.
  std::expected<Layout, std::string> read_layout(Session& session);

  std::string display_name_;
  std::mutex mutex_;
  std::unique_ptr<Session> session_;
};

}  // namespace shell::linux_backend
