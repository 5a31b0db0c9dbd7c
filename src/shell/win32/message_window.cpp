/*
 * Registers one window class per process on the first create, then creates windows whose procedure
 * forwards each message to the handler stored in the object. The object's pointer travels in
 * through lpCreateParams and is kept in GWLP_USERDATA until the destructor clears it.
 */
#include "shell/win32/message_window.hpp"

#include <mutex>

#include "shell/win32/system_error.hpp"

namespace shell::win32_backend {

namespace {
constexpr wchar_t kClassName[] = L"ZevrikMessageWindow";
}  // namespace

std::expected<std::unique_ptr<MessageWindow>, std::string> MessageWindow::create(Kind kind,
                                                                                 Handler handler) {
  static std::once_flag registered;
  // A registration failure is remembered, so every later create returns the same text without
  // trying again.
  static std::string register_error;
  std::call_once(registered, [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &MessageWindow::procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    if (!RegisterClassExW(&wc)) register_error = last_error_text("cannot register a window class");
  });
  if (!register_error.empty()) return std::unexpected(register_error);

  std::unique_ptr<MessageWindow> window(new MessageWindow(std::move(handler)));
  // HWND_MESSAGE makes the window message-only. A null parent gives a top-level window, which is
  // not shown because WS_VISIBLE is absent.
  HWND parent = kind == Kind::MessageOnly ? HWND_MESSAGE : nullptr;
  HWND hwnd = CreateWindowExW(0, kClassName, L"", WS_OVERLAPPED, 0, 0, 0, 0, parent, nullptr,
                              GetModuleHandleW(nullptr), window.get());
  if (!hwnd) return std::unexpected(last_error_text("cannot create a message window"));
  window->hwnd_ = hwnd;
  return window;
}

MessageWindow::~MessageWindow() {
  if (hwnd_) {
    // The pointer is cleared first, so messages sent during DestroyWindow reach DefWindowProcW and
    // not a handler that is being torn down.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
}

LRESULT CALLBACK MessageWindow::procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // Messages that arrive before WM_NCCREATE find no pointer and go to DefWindowProcW.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<MessageWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self && self->handler_) {
    if (auto answer = self->handler_(message, wparam, lparam)) return *answer;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace shell::win32_backend
