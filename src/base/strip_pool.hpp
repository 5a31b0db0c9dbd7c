#pragma once
// The threads that encode a PNG's strips side by side.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace base {

// Runs the strips of every encode; the caller takes strips of its own batch too, so a batch
// finishes even while all workers are busy with another caller's.
class StripPool {
 public:
  // One worker fewer than the machine has hardware threads, started on first use.
  static StripPool& shared();

  StripPool(const StripPool&) = delete;
  StripPool& operator=(const StripPool&) = delete;
  ~StripPool();

  // Calls task(i) once for every i below count; returns when all calls have returned.
  template <typename Task>
  void run(std::size_t count, Task& task) {
    Batch batch{&call<Task>, &task, count, 0, 0, {}};
    std::unique_lock lock(mutex_);
    if (!workers_.empty() && count > 1) {
      pending_.push_back(&batch);
      wake_.notify_all();
    }
    while (batch.next < batch.count) {
      const std::size_t i = claim(batch);
      lock.unlock();
      task(i);
      lock.lock();
      ++batch.done;
    }
    batch.finished.wait(lock, [&] { return batch.done == batch.count; });
  }

 private:
  struct Batch {
    void (*invoke)(void*, std::size_t);
    void* task;
    std::size_t count;
    std::size_t next = 0;
    std::size_t done = 0;
    std::condition_variable finished;
  };

  template <typename Task>
  static void call(void* task, std::size_t i) {
    (*static_cast<Task*>(task))(i);
  }

  StripPool();
  // Under mutex_: takes the next index and retires the batch from the queue once all are taken.
  std::size_t claim(Batch& batch);
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Batch*> pending_;
  bool stopping_ = false;
  std::vector<std::jthread> workers_;  // last, so the threads start after everything else
};

}  // namespace base
