#pragma once
// A window that is never shown, only there to receive messages on the thread that made it.
#include <windows.h>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace shell::win32_backend {

class MessageWindow {
 public:
  // Answers a message, or none to leave it to DefWindowProc.
  using Handler = std::function<std::optional<LRESULT>(UINT, WPARAM, LPARAM)>;
  enum class Kind {
    MessageOnly,  // cheapest; sees no broadcasts
    Hidden,       // a hidden top-level window: also sees broadcasts such as TaskbarCreated
  };

  static std::expected<std::unique_ptr<MessageWindow>, std::string> create(Kind kind,
                                                                           Handler handler);
  ~MessageWindow();
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  HWND handle() const { return hwnd_; }

 private:
  explicit MessageWindow(Handler handler) : handler_(std::move(handler)) {}
  static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  Handler handler_;
  HWND hwnd_ = nullptr;
};

}  // namespace shell::win32_backend
