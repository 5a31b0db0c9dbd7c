#include "shell/runtime.hpp"

#include <algorithm>
#include <thread>

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>

#include "base/log.hpp"

namespace shell {

struct Runtime::Impl {
  explicit Impl(unsigned threads)
      : pool(threads), capture(std::max(2U, std::thread::hardware_concurrency())), service(4) {}
  asio::thread_pool pool;
  // One thread per core: the capture's PNGs encode side by side, one per monitor.
  asio::thread_pool capture;
  // A login poll, a logout, a page of the list and a delete at once; more wait their turn.
  asio::thread_pool service;
};

namespace {
unsigned pool_width(unsigned requested) {
  if (requested != 0) return requested;
  return std::max(8U, 2U * std::thread::hardware_concurrency());
}

// A task that throws would take a worker down with it; keep the pool alive and say why.
std::function<void()> guarded(std::function<void()> task) {
  return [task = std::move(task)] {
    try {
      task();
    } catch (const std::exception& e) {
      base::log_error(std::string("task failed: ") + e.what());
    }
  };
}
}  // namespace

Runtime::Runtime(unsigned threads) : impl_(std::make_unique<Impl>(pool_width(threads))) {}

Runtime::~Runtime() {
  impl_->service.stop();
  impl_->capture.stop();
  impl_->pool.stop();
  impl_->service.join();
  impl_->capture.join();
  impl_->pool.join();
}

void Runtime::spawn(std::function<void()> task) {
  asio::post(impl_->pool, guarded(std::move(task)));
}

void Runtime::spawn_capture(std::function<void()> task) {
  asio::post(impl_->capture, guarded(std::move(task)));
}

void Runtime::spawn_service(std::function<void()> task) {
  asio::post(impl_->service, guarded(std::move(task)));
}

void Runtime::spawn_after(std::chrono::milliseconds delay, std::function<void()> task) {
  auto timer = std::make_shared<asio::steady_timer>(impl_->pool.get_executor(), delay);
  timer->async_wait([timer, task = guarded(std::move(task))](const std::error_code& ec) {
    if (!ec) task();
  });
}

}  // namespace shell
