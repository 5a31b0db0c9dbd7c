#pragma once
// Lines for a stream that may stop taking them: a pipe that nobody reads, a terminal paused
// with Ctrl+S. A thread of its own writes them, so a thread that hands a line over never waits
// for the reader. While the stream takes nothing, lines past the budget are dropped and counted,
// and the count goes out as a note of its own once the stream moves again. A stream that fails
// (its reader is gone) is written no more.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace base {

class LineOutlet {
 public:
  // Writes the bytes whole; false when the stream is gone for good.
  using Sink = std::function<bool(std::string_view)>;
  // The line written in place of that many dropped lines.
  using DroppedNote = std::function<std::string(std::uint64_t)>;

  LineOutlet(Sink sink, std::size_t budget_bytes, DroppedNote note);
  // Writes what is left and joins the writer: only once the sink can return.
  ~LineOutlet();
  LineOutlet(const LineOutlet&) = delete;
  LineOutlet& operator=(const LineOutlet&) = delete;

  // Never waits for the stream.
  void push(std::string line);
  // Waits at most `limit` until every line handed over is written or dropped.
  bool flush(std::chrono::milliseconds limit);

 private:
  void run();
  bool idle() const;

  Sink sink_;
  std::size_t budget_;
  DroppedNote note_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::string queued_;
  std::uint64_t dropped_ = 0;
  bool writing_ = false;
  bool dead_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace base
