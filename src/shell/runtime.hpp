#pragma once
// The asynchronous runtime: pools of worker threads with timers. Tasks may block (the HTTP
// client does), so the general pool is wider than the core count. The capture road has threads
// of its own, so stalled service calls never delay a capture, and the page's calls that only wait
// on the service (login, account, lists) have a few of their own, so a slow service never takes
// the threads that uploads need. A tray program waits most of its
// life: a pool starts a thread only when a task finds none free, and a thread that has had no
// work for a while ends; the timer thread starts with the first timer.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace shell {

class Runtime {
 public:
  // threads: the general pool's width (0: sized to the machine); linger: how long a thread
  // without work stays.
  explicit Runtime(unsigned threads = 0,
                   std::chrono::milliseconds linger = std::chrono::seconds(20));
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Starts a detached task.
  void spawn(std::function<void()> task);
  // Starts a detached task on the capture road's threads.
  void spawn_capture(std::function<void()> task);
  // Starts a detached task on the threads of the page's service calls.
  void spawn_service(std::function<void()> task);
  // Starts a detached task once the delay has passed.
  void spawn_after(std::chrono::milliseconds delay, std::function<void()> task);

  // Threads running now, the timer's included.
  std::size_t threads() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace shell
