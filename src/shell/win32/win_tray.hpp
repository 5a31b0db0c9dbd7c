#pragma once
// The tray icon on Shell_NotifyIconW, owned by a hidden window of the event-loop thread; its
// menu is a popup menu that TrackPopupMenu shows. It also shows the balloon notifications.
#include <windows.h>

#include <memory>

#include "shell/notifier.hpp"
#include "shell/tray.hpp"
#include "shell/win32/message_window.hpp"

namespace shell::win32_backend {

// An icon from 8-bit RGBA rows, top to bottom; null when it cannot be made.
HICON icon_from_rgba(const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                     std::uint32_t height);

class WinTray final : public Tray {
 public:
  ~WinTray() override;
  std::expected<void, std::string> build_tray(TrayOptions options) override;
  // A balloon from the icon; fails while there is no icon.
  std::expected<void, std::string> show_balloon(const std::string& title, const std::string& body);
  // The window the shell sends the icon's events to; null before build_tray.
  HWND window() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// Notifications as balloons of the tray icon, the only kind a desktop program can show
// without a registered application identity.
class BalloonNotifier final : public Notifier {
 public:
  explicit BalloonNotifier(WinTray& tray) : tray_(tray) {}
  std::expected<void, std::string> show_notification(const std::string& title,
                                                     const std::string& body) override {
    return tray_.show_balloon(title, body);
  }

 private:
  WinTray& tray_;
};

}  // namespace shell::win32_backend
