// The event-loop hand-off: a queue that a message-only window of the main thread drains. One
// wake-up message stands for the whole queue, so a burst of posts cannot fill the thread's
// message queue.
#include "shell/main_thread.hpp"

#include <windows.h>

#include <atomic>
#include <deque>
#include <mutex>

#include "shell/win32/main_loop.hpp"
#include "shell/win32/message_window.hpp"

namespace {

constexpr UINT kRunPosted = WM_APP + 1;
constexpr UINT kQuit = WM_APP + 2;

struct Dispatcher {
  std::mutex mutex;
  std::deque<std::function<void()>> queue;
  bool wake_pending = false;
  HWND window = nullptr;
  std::unique_ptr<shell::win32_backend::MessageWindow> owner;
  std::atomic<DWORD> thread_id{0};

  // Called with the lock held.
  void wake() {
    if (window && !wake_pending && !queue.empty()) {
      wake_pending = PostMessageW(window, kRunPosted, 0, 0) != FALSE;
    }
  }

  void drain() {
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard lock(mutex);
        wake_pending = false;
        if (queue.empty()) return;
        fn = std::move(queue.front());
        queue.pop_front();
        // Work that opens a modal loop (a menu) still lets the rest of the queue run.
        wake();
      }
      fn();
    }
  }
};

Dispatcher& dispatcher() {
  static auto* d = new Dispatcher();  // lives as long as the process
  return *d;
}

}  // namespace

bool shell::on_main_thread() {
  const DWORD id = dispatcher().thread_id.load();
  return id != 0 && id == GetCurrentThreadId();
}

void shell::post_to_main(std::function<void()> fn) {
  auto& d = dispatcher();
  std::lock_guard lock(d.mutex);
  d.queue.push_back(std::move(fn));
  d.wake();
}

namespace shell::win32_backend {

std::expected<void, std::string> bind_main_thread() {
  auto& d = dispatcher();
  if (on_main_thread()) return {};
  auto window =
      MessageWindow::create(MessageWindow::Kind::MessageOnly,
                            [](UINT message, WPARAM wparam, LPARAM) -> std::optional<LRESULT> {
                              if (message == kRunPosted) {
                                dispatcher().drain();
                                return 0;
                              }
                              if (message == kQuit) {
                                PostQuitMessage(static_cast<int>(wparam));
                                return 0;
                              }
                              return std::nullopt;
                            });
  if (!window) return std::unexpected(window.error());
  std::lock_guard lock(d.mutex);
  d.owner = std::move(*window);
  d.window = d.owner->handle();
  d.thread_id = GetCurrentThreadId();
  d.wake_pending = false;
  d.wake();
  return {};
}

int run_message_loop() {
  MSG msg;
  for (;;) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(msg.wParam);
    if (got == -1) return 1;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void quit_message_loop(int status) {
  auto& d = dispatcher();
  std::lock_guard lock(d.mutex);
  // PostQuitMessage works only on its own thread, so the window passes it on.
  if (d.window) PostMessageW(d.window, kQuit, static_cast<WPARAM>(status), 0);
}

}  // namespace shell::win32_backend
