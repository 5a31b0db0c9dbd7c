/*
 * Runs the shared pool's workers: each waits on wake_ for a pending batch, takes one index at a
 * time under mutex_ through claim, runs the task with the lock released, and counts completions so
 * run can return once every index is done.
 */
#include "base/strip_pool.hpp"

#include <algorithm>

#include "base/thread.hpp"

namespace base {

StripPool& StripPool::shared() {
  static StripPool pool;
  return pool;
}

StripPool::StripPool() {
  // hardware_concurrency may report 0; with one thread there are no workers and run does every
  // index itself.
  const unsigned threads = std::max(1U, std::thread::hardware_concurrency());
  workers_.reserve(threads - 1);
  for (unsigned i = 1; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

StripPool::~StripPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  workers_.clear();  // joins
}

std::size_t StripPool::claim(Batch& batch) {
  const std::size_t i = batch.next++;
  // A batch leaves the queue once its last index is handed out, before that call finishes.
  if (batch.next == batch.count) {
    const auto it = std::find(pending_.begin(), pending_.end(), &batch);
    if (it != pending_.end()) pending_.erase(it);
  }
  return i;
}

void StripPool::work() {
  name_this_thread("zevrik-png");
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
    // Reached on wake only when stopping with nothing queued, so queued batches are drained first.
    if (pending_.empty()) return;
    Batch& batch = *pending_.front();
    const std::size_t i = claim(batch);
    lock.unlock();
    batch.invoke(batch.task, i);
    lock.lock();
    // The caller may free the batch as soon as it sees the last one done.
    if (++batch.done == batch.count) batch.finished.notify_all();
  }
}

}  // namespace base
