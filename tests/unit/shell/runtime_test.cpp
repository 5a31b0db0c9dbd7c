/*
 * Tests shell::Runtime, a worker pool built with a width and an idle linger. The tests cover lazy
 * thread start, idle threads ending and restarting, the cap on tasks running at once, timers in
 * deadline order, surviving a throwing task, and what destruction waits for. The pool is observed
 * only from outside: by polling with eventually and by holding tasks inside a Gate.
 */
#include "shell/runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {
using namespace std::chrono_literals;

// Polls a state until it holds or a generous deadline passes.
template <typename F>
bool eventually(F f) {
  // 2000 tries 5 ms apart give about 10 s, with one last check after the loop.
  for (int i = 0; i < 2000; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return f();
}

// Holds every task that enters until released.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  int inside = 0;
  bool open = false;
  // Counts itself in and notifies before waiting, so count() sees every task that has reached the
  // gate while all of them stay blocked.
  void enter() {
    std::unique_lock lock(m);
    ++inside;
    cv.notify_all();
    cv.wait(lock, [&] { return open; });
  }
  void release() {
    std::lock_guard lock(m);
    open = true;
    cv.notify_all();
  }
  int count() {
    std::lock_guard lock(m);
    return inside;
  }
};

TEST(Runtime, StartsNoThreadUntilWorkArrivesAndLetsIdleOnesEnd) {
  // Width 4, linger 50 ms: threads idle longer than that are expected to end.
  shell::Runtime rt(4, 50ms);
  EXPECT_EQ(rt.threads(), 0U);
  std::atomic<int> ran{0};
  rt.spawn([&] { ++ran; });
  rt.spawn_capture([&] { ++ran; });
  ASSERT_TRUE(eventually([&] { return ran == 2; }));
  EXPECT_GE(rt.threads(), 1U);
  EXPECT_TRUE(eventually([&] { return rt.threads() == 0; }));
  // A pool whose threads have ended starts again.
  rt.spawn([&] { ++ran; });
  EXPECT_TRUE(eventually([&] { return ran == 3; }));
}

TEST(Runtime, BlockingTasksRunSideBySideUpToTheWidthAndTheRestWait) {
  Gate gate;
  shell::Runtime rt(3, 10s);
  std::atomic<int> done{0};
  for (int i = 0; i < 5; ++i) {
    rt.spawn([&] {
      gate.enter();
      ++done;
    });
  }
  // With width 3, exactly three of the five tasks get in; the other two stay queued until release.
  ASSERT_TRUE(eventually([&] { return gate.count() == 3; }));
  EXPECT_EQ(rt.threads(), 3U);
  gate.release();
  EXPECT_TRUE(eventually([&] { return done == 5; }));
}

TEST(Runtime, TaskPostedWhileEveryWorkerWaitsIsTakenAtOnce) {
  // The pool at its width with every worker idle: a new task must not wait for a linger.
  shell::Runtime rt(2, 60s);
  std::atomic<int> done{0};
  for (int round = 1; round <= 20; ++round) {
    rt.spawn([&] { ++done; });
    rt.spawn([&] { ++done; });
    ASSERT_TRUE(eventually([&] { return done == 2 * round; })) << "round " << round;
  }
  EXPECT_LE(rt.threads(), 2U);
}

TEST(Runtime, TimersFireInDeadlineOrderOnTheGeneralPool) {
  shell::Runtime rt(2, 10s);
  std::mutex m;
  std::vector<std::string> order;
  auto note = [&](std::string s) {
    std::lock_guard lock(m);
    order.push_back(std::move(s));
  };
  // Posted in reverse deadline order, so the result shows sorting by deadline, not by posting
  // order.
  rt.spawn_after(120ms, [&] { note("late"); });
  rt.spawn_after(10ms, [&] { note("early"); });
  rt.spawn_after(0ms, [&] { note("now"); });
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(m);
    return order.size() == 3;
  }));
  EXPECT_EQ(order, (std::vector<std::string>{"now", "early", "late"}));
}

TEST(Runtime, ThrowingTaskLeavesThePoolWorking) {
  shell::Runtime rt(1, 10s);
  std::atomic<bool> ran{false};
  // With one worker, the second task runs only if the pool keeps working after the exception.
  rt.spawn([] { throw std::runtime_error("boom"); });
  rt.spawn([&] { ran = true; });
  EXPECT_TRUE(eventually([&] { return ran.load(); }));
}

TEST(Runtime, EndingWaitsForRunningTasksAndNotForTimers) {
  Gate gate;
  std::atomic<int> finished{0};
  std::atomic<int> timer_ran{0};
  std::thread releaser;
  {
    shell::Runtime rt(1, 10s);
    rt.spawn([&] {
      gate.enter();
      ++finished;
    });
    ASSERT_TRUE(eventually([&] { return gate.count() == 1; }));
    // The one-hour timer is expected to be dropped at destruction. The releaser opens the gate 50
    // ms later, so destruction has to wait for the held task to finish.
    rt.spawn_after(1h, [&] { ++timer_ran; });
    releaser = std::thread([&] {
      std::this_thread::sleep_for(50ms);
      gate.release();
    });
  }  // the runtime ends here, with the first task still held
  releaser.join();
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(timer_ran, 0);
}
}  // namespace
