/*
 * Starts, once per test program, a detached thread that binds itself as the shell's main thread
 * and then runs the message loop. The caller blocks until the binding attempt has finished.
 */
#include "event_loop.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "shell/win32/main_loop.hpp"

namespace win32_test {

void ensure_event_loop() {
  static std::once_flag started;
  std::call_once(started, [] {
    std::mutex m;
    std::condition_variable cv;
    bool bound = false;
    std::thread([&] {
      const bool ok = shell::win32_backend::bind_main_thread().has_value();
      {
        std::lock_guard lock(m);
        bound = true;
      }
      cv.notify_one();
      if (ok) shell::win32_backend::run_message_loop();
    }).detach();
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return bound; });
  });
}

}  // namespace win32_test
