#pragma once
// Page windows, found by label. Every operation may be called from any thread; the backend
// carries it out on the event-loop thread.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/screen_capture.hpp"

namespace shell {

struct WindowOptions {
  std::string label;
  std::string url;  // application page with its fragment, e.g. "index.html#main"
  std::string title;
  double width = 800;  // inner size, logical pixels
  double height = 600;
  std::optional<double> min_width, min_height;
  std::optional<double> x, y;  // logical pixels; none = the shell's default place
  bool center = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool visible = true;
  bool decorations = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool focus = true;  // takes the focus when shown
  bool transparent = false;
  bool fullscreen = false;  // full screen on the monitor under (x, y)
  bool drag_drop = true;
  // A native picture layer under the page (see Windows::show_backdrop); the page is transparent.
  bool backdrop = false;
  // Backdrop windows: the size label of a selection that is drawn natively, with "{w}" and "{h}"
  // standing for its physical size.
  std::string selection_label;
};

// A still picture that a window paints natively: cairo's RGB24 layout, that is B, G, R and an
// unused byte per pixel in little-endian order, rows of width * 4 bytes, top to bottom.
struct FrozenPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> bgrx;
  std::shared_ptr<const void> owner;  // keeps bgrx alive
  std::uint64_t server_copy = 0;  // the same pixels on the display server (ours to dim), 0: none
};

struct Backdrop {
  std::string label;
  std::shared_ptr<const FrozenPicture> picture;
};

struct BackdropsShown {
  std::size_t shown = 0;             // the first ones, in the order given
  std::optional<std::string> error;  // why the next one could not be shown
};

// A captured monitor's pixels as they are, shared rather than copied.
FrozenPicture frozen_picture_of(std::shared_ptr<const ScreenMonitor> monitor);

enum class WindowAction { Show, Hide, Unminimize, Focus, Close };

struct MonitorInfo {
  std::int32_t x = 0, y = 0;
  std::uint32_t width = 0, height = 0;  // physical pixels
  double scale_factor = 1.0;
};

class Windows {
 public:
  virtual ~Windows() = default;
  virtual std::expected<void, std::string> create_window(const WindowOptions& options) = 0;
  virtual bool find_window(std::string_view label) = 0;
  virtual std::vector<std::string> list_windows() = 0;
  virtual std::expected<void, std::string> control_window(std::string_view label,
                                                          WindowAction action) = 0;
  // Position in physical pixels.
  virtual std::expected<void, std::string> set_window_position(std::string_view label,
                                                               std::int32_t x, std::int32_t y) = 0;
  virtual std::optional<MonitorInfo> query_primary_monitor() = 0;
  // Hides those of the windows that are shown and returns once the display has taken them off
  // the screen, with time for a compositor to repaint, so a screen capture right after cannot
  // see them. Returns the labels it hid; with none shown it returns at once.
  virtual std::vector<std::string> hide_from_screen(std::span<const std::string_view> labels) = 0;

  // Shows backdrop windows, each with its picture under a black dim of 45 %, on screen the
  // moment the window maps, and takes the focus for the window made with it. All in one pass of
  // the event loop, so no window's drawing holds up another's showing. A page stays unseen (yet
  // takes input) until it shows its window itself; from then on the page draws the dim. Hide
  // takes the picture away again. Stops at the first window that cannot be shown.
  virtual BackdropsShown show_backdrops(std::vector<Backdrop> backdrops) = 0;
};

class Events {
 public:
  virtual ~Events() = default;
  // Sends a named event with a JSON payload (compact JSON text) to every page.
  virtual std::expected<void, std::string> emit_app_event(std::string_view event,
                                                          std::string payload_json) = 0;
  // Whether some page listens to the event now; a backend that cannot tell answers true.
  virtual bool listens(std::string_view event) {
    (void)event;
    return true;
  }
};

}  // namespace shell
