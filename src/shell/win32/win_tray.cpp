/*
 * A tray icon built from RGBA pixels, with an optional popup menu and forwarding of mouse events.
 * build_tray creates the icon, the menu and a hidden message window on the event-loop thread, then
 * adds the icon; if any step fails, destroy undoes what was done. State sits behind a shared_ptr
 * so the destructor can pass a copy to the event-loop thread, while the window callback holds a
 * raw pointer into it. The shell's callback messages are turned into TrayIconEvent values and can
 * open the menu; a TaskbarCreated message adds the icon again. show_balloon changes the same icon
 * with NIF_INFO.
 */
#include "shell/win32/win_tray.hpp"

#include <shellapi.h>

#include <cstring>

#include "shell/main_thread.hpp"
#include "shell/rgba_order.hpp"
#include "shell/win32/system_error.hpp"
#include "shell/win32/wide_text.hpp"

namespace shell::win32_backend {

namespace {

// The shell posts the icon's mouse messages to the window with this message number; kIconId names
// the window's single icon in every Shell_NotifyIconW call.
constexpr UINT kIconMessage = WM_APP + 10;
constexpr UINT kIconId = 1;
// Menu command ids are the entry's index plus this, so 0 stays "nothing chosen".
constexpr UINT kFirstCommand = 100;

// Copies text into a fixed field of the shell's structure, cut at a whole character.
template <std::size_t N>
void fill(wchar_t (&field)[N], const std::string& utf8) {
  std::wstring text = to_wide_lossy(utf8);
  // N counts the terminator, so at most N-1 units fit: a 130-unit text in a 128-unit field is cut
  // to 127. If the cut leaves a high surrogate last, that unit is dropped as well, giving 126.
  if (text.size() >= N) {
    text.resize(N - 1);
    if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) text.pop_back();
  }
  // Zeroing the whole field first means the copied text is always followed by a terminator.
  std::memset(field, 0, sizeof field);
  std::memcpy(field, text.c_str(), text.size() * sizeof(wchar_t));
}

}  // namespace

HICON icon_from_rgba(const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                     std::uint32_t height) {
  // Each side must be from 1 to 1024 and the buffer exactly 4 bytes per pixel: 16x16 needs 1024
  // bytes.
  if (width == 0 || height == 0 || width > 1024 || height > 1024 ||
      rgba.size() != static_cast<std::size_t>(width) * height * 4) {
    return nullptr;
  }
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = static_cast<LONG>(width);
  // A negative height makes the DIB top-down, matching the row order of the input.
  header.bV5Height = -static_cast<LONG>(height);
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  // With these masks each 32-bit little-endian pixel sits in memory as B, G, R, A, which is why
  // the bytes are reordered from RGBA.
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  HDC screen = GetDC(nullptr);
  void* bits = nullptr;
  HBITMAP color = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                   &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!color || !bits) return nullptr;
  auto* out = static_cast<std::uint8_t*>(bits);
  rgba_to_bgra(rgba.data(), out, rgba.size() / 4);
  // CreateIconIndirect needs a mask bitmap as well as the color bitmap.
  HBITMAP mask = CreateBitmap(static_cast<int>(width), static_cast<int>(height), 1, 1, nullptr);
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = color;
  info.hbmMask = mask;
  HICON icon = mask ? CreateIconIndirect(&info) : nullptr;
  // CreateIconIndirect copies the bitmaps, so both are deleted here whether or not the icon was
  // made.
  DeleteObject(color);
  if (mask) DeleteObject(mask);
  return icon;
}

struct WinTray::State {
  TrayOptions options;
  std::unique_ptr<MessageWindow> window;
  HICON icon = nullptr;
  HMENU menu = nullptr;
  UINT taskbar_created = 0;
  bool added = false;

  // Every shell call names the icon by its window and kIconId; callers add what they change
  // through flags.
  NOTIFYICONDATAW data(UINT flags) const {
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = window->handle();
    nid.uID = kIconId;
    nid.uFlags = flags;
    return nid;
  }

  bool add() {
    NOTIFYICONDATAW nid = data(NIF_MESSAGE | NIF_ICON | NIF_TIP);
    nid.uCallbackMessage = kIconMessage;
    nid.hIcon = icon;
    fill(nid.szTip, options.tooltip);
    // added records whether the shell accepted the icon, so destroy only deletes an icon that
    // exists.
    added = Shell_NotifyIconW(NIM_ADD, &nid) != FALSE;
    return added;
  }

  void show_menu() {
    if (!menu) return;
    POINT at{};
    GetCursorPos(&at);
    // Without the foreground the menu would not close when the user clicks elsewhere.
    SetForegroundWindow(window->handle());
    // With TPM_RETURNCMD the chosen command id is returned instead of posted; 0 means the menu was
    // dismissed.
    const UINT chosen =
        static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x,
                                         at.y, 0, window->handle(), nullptr));
    // The posted message goes with SetForegroundWindow, as the TrackPopupMenu documentation
    // describes, so the menu shows properly when it is opened again.
    PostMessageW(window->handle(), WM_NULL, 0, 0);
    // The index is checked against the options: with three entries, 102 is index 2. Separators
    // have no command id, so they can never be chosen.
    if (chosen >= kFirstCommand && chosen - kFirstCommand < options.menu.size() &&
        options.on_menu) {
      options.on_menu(options.menu[chosen - kFirstCommand].id);
    }
  }

  void on_icon_event(UINT mouse) {
    TrayIconEvent event;
    switch (mouse) {
      case WM_LBUTTONDOWN:
      case WM_LBUTTONUP:
      case WM_RBUTTONDOWN:
      case WM_RBUTTONUP:
      case WM_MBUTTONDOWN:
      case WM_MBUTTONUP:
        event.kind = TrayIconEvent::Kind::Click;
        event.button = mouse == WM_LBUTTONDOWN || mouse == WM_LBUTTONUP   ? MouseButton::Left
                       : mouse == WM_RBUTTONDOWN || mouse == WM_RBUTTONUP ? MouseButton::Right
                                                                          : MouseButton::Middle;
        event.state = mouse == WM_LBUTTONUP || mouse == WM_RBUTTONUP || mouse == WM_MBUTTONUP
                          ? ButtonState::Up
                          : ButtonState::Down;
        break;
      case WM_LBUTTONDBLCLK:
      case WM_RBUTTONDBLCLK:
        // There is no middle double click case, so WM_MBUTTONDBLCLK falls through to default and
        // is dropped.
        event.kind = TrayIconEvent::Kind::DoubleClick;
        event.button = mouse == WM_LBUTTONDBLCLK ? MouseButton::Left : MouseButton::Right;
        break;
      case WM_MOUSEMOVE:
        event.kind = TrayIconEvent::Kind::Move;
        break;
      default:
        return;
    }
    if (options.on_event) options.on_event(event);
    // The event is delivered first; then the release of the configured button opens the menu.
    const bool menu_button =
        options.menu_on_left_click ? mouse == WM_LBUTTONUP : mouse == WM_RBUTTONUP;
    if (menu_button) show_menu();
  }

  std::optional<LRESULT> on_message(UINT message, LPARAM lparam) {
    if (message == kIconMessage) {
      // The classic callback form carries the mouse message in the low word of lparam.
      on_icon_event(static_cast<UINT>(LOWORD(lparam)));
      return 0;
    }
    // The shell came back (explorer restarted): the icon has to be added again.
    if (taskbar_created != 0 && message == taskbar_created) {
      add();
      return 0;
    }
    return std::nullopt;
  }

  // Can be called more than once: every handle is cleared after it is released. Both the failed
  // build and the destructor call it.
  void destroy() {
    if (added && window) {
      NOTIFYICONDATAW nid = data(0);
      Shell_NotifyIconW(NIM_DELETE, &nid);
    }
    added = false;
    if (menu) DestroyMenu(menu);
    if (icon) DestroyIcon(icon);
    menu = nullptr;
    icon = nullptr;
    window.reset();
  }
};

WinTray::~WinTray() {
  // The lambda holds its own copy of the shared pointer, so State stays alive for the call on the
  // event-loop thread. A tray that was never built has nothing to destroy.
  if (auto state = state_) run_on_main([state] { state->destroy(); });
}

HWND WinTray::window() const {
  return state_ && state_->window ? state_->window->handle() : nullptr;
}

std::expected<void, std::string> WinTray::build_tray(TrayOptions options) {
  // A second build is refused, so the icon, menu and window are made only once per WinTray.
  if (state_) return std::unexpected(std::string("the tray icon is already built"));
  auto state = std::make_shared<State>();
  state->options = std::move(options);
  std::expected<void, std::string> result;
  run_on_main([&] {
    const auto& o = state->options;
    state->icon = icon_from_rgba(o.icon_rgba, o.icon_width, o.icon_height);
    if (!state->icon) {
      result = std::unexpected("cannot make the tray icon from a " + std::to_string(o.icon_width) +
                               "x" + std::to_string(o.icon_height) + " picture");
      return;
    }
    if (!o.menu.empty()) {
      state->menu = CreatePopupMenu();
      for (std::size_t i = 0; i < o.menu.size() && state->menu; ++i) {
        const auto& entry = o.menu[i];
        const std::wstring text = to_wide_lossy(entry.text);
        const BOOL appended =
            entry.id.empty() ? AppendMenuW(state->menu, MF_SEPARATOR, 0, nullptr)
                             : AppendMenuW(state->menu, MF_STRING, kFirstCommand + i, text.c_str());
        if (!appended) {
          result = std::unexpected(last_error_text("cannot build the tray menu"));
          return;
        }
      }
    }
    // The window callback holds a raw pointer; destroy resets the window before State can go away.
    State* raw = state.get();
    auto window = MessageWindow::create(
        MessageWindow::Kind::Hidden,
        [raw](UINT message, WPARAM, LPARAM lparam) { return raw->on_message(message, lparam); });
    if (!window) {
      result = std::unexpected(window.error());
      return;
    }
    state->window = std::move(*window);
    // The shell broadcasts this registered message when the taskbar is created again.
    state->taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");
    if (!state->add()) {
      result = std::unexpected(last_error_text("the shell refused the tray icon"));
      return;
    }
  });
  if (!result) {
    // Partial work is undone on the event-loop thread, and state_ stays empty, so build_tray can
    // be called again.
    run_on_main([&] { state->destroy(); });
    return result;
  }
  state_ = std::move(state);
  return {};
}

std::expected<void, std::string> WinTray::show_balloon(const std::string& title,
                                                       const std::string& body) {
  // A local copy keeps the state alive through the call on the event-loop thread.
  auto state = state_;
  if (!state) return std::unexpected(std::string("no tray icon to show the notification from"));
  std::expected<void, std::string> result;
  run_on_main([&] {
    NOTIFYICONDATAW nid = state->data(NIF_INFO);
    fill(nid.szInfoTitle, title);
    fill(nid.szInfo, body);
    nid.dwInfoFlags = NIIF_INFO;
    if (!Shell_NotifyIconW(NIM_MODIFY, &nid)) {
      result = std::unexpected(last_error_text("the shell refused the notification"));
    }
  });
  return result;
}

}  // namespace shell::win32_backend
