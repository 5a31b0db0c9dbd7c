#pragma once
// The tray icon with its menu. Built on the main thread; handlers run there.
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace shell {

struct TrayMenuEntry {
  std::string id;  // empty for a separator
  std::string text;
};

enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Up, Down };

struct TrayIconEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave } kind = Kind::Click;
  MouseButton button = MouseButton::Left;
  ButtonState state = ButtonState::Up;
};

struct TrayOptions {
  std::string id;
  std::string tooltip;
  std::vector<std::uint8_t> icon_rgba;
  std::uint32_t icon_width = 0, icon_height = 0;
  std::vector<TrayMenuEntry> menu;
  bool menu_on_left_click = false;
  std::function<void(const std::string& item_id)> on_menu;
  std::function<void(const TrayIconEvent&)> on_event;
};

class Tray {
 public:
  virtual ~Tray() = default;
  virtual std::expected<void, std::string> build_tray(TrayOptions options) = 0;
  // Called once, on the main thread, when no host has shown the icon a while after it was
  // built, where none may ever do (a Wayland desktop without a StatusNotifierItem host, such as
  // GNOME's own): the user then has no tray to reach the program by.
  virtual void when_hostless(std::function<void()> report) { (void)report; }
};

}  // namespace shell
