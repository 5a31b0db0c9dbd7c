#include "shell/runtime.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/log.hpp"
#include "base/thread.hpp"

namespace shell {

namespace {
using Clock = std::chrono::steady_clock;

unsigned pool_width(unsigned requested) {
  if (requested != 0) return requested;
  return std::max(8U, 2U * std::thread::hardware_concurrency());
}

// A task that throws would take a worker down with it; keep the pool alive and say why.
void run_guarded(const std::function<void()>& task) {
  try {
    task();
  } catch (const std::exception& e) {
    base::log_error(std::string("task failed: ") + e.what());
  }
}

// Threads started on demand, up to a width; each ends after lingering without work.
class Pool {
 public:
  Pool(std::string name, unsigned width, std::chrono::milliseconds linger)
      : name_(std::move(name)), width_(width), linger_(linger) {}
  ~Pool() { stop(); }

  void post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    reap_locked();
    tasks_.push_back(std::move(task));
    // Each queued task needs a waiting worker; start one when they are all spoken for.
    if (tasks_.size() > waiting_ && workers_.size() < width_) {
      workers_.emplace_back([this] { work(); });
    }
    if (waiting_ > 0) wake_.notify_one();
  }

  // Drops queued tasks and waits for running ones.
  void stop() {
    std::vector<std::thread> all;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      tasks_.clear();
      wake_.notify_all();
      all = std::move(workers_);
      for (auto& t : finished_) all.push_back(std::move(t));
      finished_.clear();
    }
    for (auto& t : all) {
      if (t.joinable()) t.join();
    }
  }

  std::size_t running() const {
    std::lock_guard lock(mutex_);
    return workers_.size();
  }

 private:
  void work() {
    base::name_this_thread(name_);
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      if (!tasks_.empty()) {
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        run_guarded(task);
        lock.lock();
        continue;
      }
      ++waiting_;
      const bool has_work =
          wake_.wait_for(lock, linger_, [this] { return stopping_ || !tasks_.empty(); });
      --waiting_;
      if (!has_work) break;  // no work for a while: the thread ends
    }
    retire_locked();
  }

  // Moves this worker's thread to the finished list; the next post or stop joins it.
  void retire_locked() {
    const auto self = std::this_thread::get_id();
    auto it = std::find_if(workers_.begin(), workers_.end(),
                           [&](const std::thread& t) { return t.get_id() == self; });
    if (it != workers_.end()) {
      finished_.push_back(std::move(*it));
      workers_.erase(it);
    }
  }

  void reap_locked() {
    for (auto& t : finished_) {
      if (t.joinable()) t.join();  // it has left its loop; joining only waits for its exit
    }
    finished_.clear();
  }

  const std::string name_;
  const unsigned width_;
  const std::chrono::milliseconds linger_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::thread> workers_;
  std::vector<std::thread> finished_;
  std::size_t waiting_ = 0;
  bool stopping_ = false;
};

// One thread that sleeps until the earliest deadline and hands due tasks to a pool.
class Timers {
 public:
  explicit Timers(Pool& pool) : pool_(pool) {}
  ~Timers() { stop(); }

  void add(std::chrono::milliseconds delay, std::function<void()> task) {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    due_.emplace(Clock::now() + delay, std::move(task));
    if (!thread_.joinable()) {
      thread_ = std::thread([this] { run(); });
    } else {
      wake_.notify_one();
    }
  }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      due_.clear();
      wake_.notify_one();
    }
    if (thread_.joinable()) thread_.join();
  }

  bool running() const {
    std::lock_guard lock(mutex_);
    return thread_.joinable();
  }

 private:
  void run() {
    base::name_this_thread("zevrik-timers");
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      if (due_.empty()) {
        wake_.wait(lock, [this] { return stopping_ || !due_.empty(); });
        continue;
      }
      const auto next = due_.begin()->first;
      if (Clock::now() < next) {
        wake_.wait_until(lock, next);
        continue;
      }
      auto task = std::move(due_.begin()->second);
      due_.erase(due_.begin());
      pool_.post(std::move(task));
    }
  }

  Pool& pool_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::multimap<Clock::time_point, std::function<void()>> due_;
  std::thread thread_;
  bool stopping_ = false;
};
}  // namespace

struct Runtime::Impl {
  Impl(unsigned threads, std::chrono::milliseconds linger)
      : pool("zevrik-worker", threads, linger),
        capture("zevrik-capture", std::max(2U, std::thread::hardware_concurrency()), linger),
        service("zevrik-service", 4, linger),
        timers(pool) {}
  Pool pool;
  // One thread per core: the capture's PNGs encode side by side, one per monitor.
  Pool capture;
  // A login poll, a logout, a page of the list and a delete at once; more wait their turn.
  Pool service;
  Timers timers;
};

Runtime::Runtime(unsigned threads, std::chrono::milliseconds linger)
    : impl_(std::make_unique<Impl>(pool_width(threads), linger)) {}

Runtime::~Runtime() {
  impl_->timers.stop();
  impl_->service.stop();
  impl_->capture.stop();
  impl_->pool.stop();
}

void Runtime::spawn(std::function<void()> task) { impl_->pool.post(std::move(task)); }

void Runtime::spawn_capture(std::function<void()> task) { impl_->capture.post(std::move(task)); }

void Runtime::spawn_service(std::function<void()> task) { impl_->service.post(std::move(task)); }

void Runtime::spawn_after(std::chrono::milliseconds delay, std::function<void()> task) {
  impl_->timers.add(delay, std::move(task));
}

std::size_t Runtime::threads() const {
  return impl_->pool.running() + impl_->capture.running() + impl_->service.running() +
         (impl_->timers.running() ? 1 : 0);
}

}  // namespace shell
