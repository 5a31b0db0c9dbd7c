/*
 * Queues lines in one string under a mutex: push appends a line or counts a drop, and the writer
 * thread started here takes the whole queue at once, writes it, and signals done_ so flush can see
 * when nothing is queued, counted or being written. After a failed write the outlet is dead:
 * queued text is discarded and later pushes are ignored.
 */
#include "base/line_outlet.hpp"

#include <utility>

namespace base {

LineOutlet::LineOutlet(Sink sink, std::size_t budget_bytes, DroppedNote note)
    : sink_(std::move(sink)), budget_(budget_bytes), note_(std::move(note)) {
  thread_ = std::thread([this] { run(); });
}

LineOutlet::~LineOutlet() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void LineOutlet::push(std::string line) {
  {
    std::lock_guard lock(mutex_);
    if (dead_) return;
    // A line longer than the whole budget is dropped even on an empty queue; with budget 10 and 6
    // bytes queued, a 5-byte line gives 11 and is counted as dropped.
    if (queued_.size() + line.size() > budget_) {
      ++dropped_;
      return;
    }
    queued_ += line;
  }
  wake_.notify_one();
}

bool LineOutlet::idle() const { return dead_ || (queued_.empty() && dropped_ == 0 && !writing_); }

bool LineOutlet::flush(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return done_.wait_for(lock, limit, [this] { return idle(); });
}

void LineOutlet::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stopping_ || !queued_.empty() || dropped_ > 0; });
    if (queued_.empty() && dropped_ == 0) break;  // stopping, with nothing left
    std::string batch = std::exchange(queued_, {});
    // The dropped lines came after the queued ones: the note stands where they were.
    if (const auto dropped = std::exchange(dropped_, 0); dropped > 0) batch += note_(dropped);
    writing_ = true;
    // Unlocked for the write, so push never waits on a stalled sink.
    lock.unlock();
    const bool written = sink_(batch);
    lock.lock();
    writing_ = false;
    if (!written) {
      dead_ = true;
      queued_.clear();
      dropped_ = 0;
    }
    done_.notify_all();
  }
  done_.notify_all();
}

}  // namespace base
