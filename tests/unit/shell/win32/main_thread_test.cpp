// Work handed to the event-loop thread runs there, in order, also while a modal loop runs.
#include "shell/main_thread.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

#include "event_loop.hpp"

namespace shell {
namespace {

TEST(MainThread, PostedWorkRunsOnTheLoopInOrderAndRunOnMainWaitsForIt) {
  win32_test::ensure_event_loop();
  EXPECT_FALSE(on_main_thread());

  std::mutex m;
  std::vector<int> order;
  std::vector<bool> on_loop;
  std::vector<std::thread> posters;
  for (int t = 0; t < 4; ++t) {
    posters.emplace_back([&, t] {
      // Far more than a thread's message queue holds (10000), so the queue must not fill.
      for (int i = 0; i < 5000; ++i) {
        post_to_main([&, t, i] {
          std::lock_guard lock(m);
          if (i == 0 || i == 4999) order.push_back(t * 10000 + i);
          on_loop.push_back(on_main_thread());
        });
      }
    });
  }
  for (auto& p : posters) p.join();
  bool ran_there = false;
  run_on_main([&] { ran_there = on_main_thread(); });  // queued after every post above
  EXPECT_TRUE(ran_there);
  std::lock_guard lock(m);
  ASSERT_EQ(on_loop.size(), 20000u);
  EXPECT_EQ(std::count(on_loop.begin(), on_loop.end(), false), 0);
  for (int t = 0; t < 4; ++t) {
    const auto first = std::find(order.begin(), order.end(), t * 10000);
    const auto last = std::find(order.begin(), order.end(), t * 10000 + 4999);
    EXPECT_LT(first, last) << "thread " << t;
  }
}

TEST(MainThread, WorkRunsWhileTheLoopShowsAModalDialog) {
  win32_test::ensure_event_loop();
  // A message box on the loop thread runs a loop of its own; posted work must still get through.
  post_to_main([] { MessageBoxW(nullptr, L"modal", L"zevrik-modal-test", MB_OK); });
  HWND box = nullptr;
  for (int i = 0; i < 3000 && !box; ++i) {
    box = FindWindowW(nullptr, L"zevrik-modal-test");
    if (!box) Sleep(10);
  }
  ASSERT_TRUE(box);
  bool ran = false;
  run_on_main([&] { ran = true; });  // would wait for ever if only the outer loop dispatched
  EXPECT_TRUE(ran);
  PostMessageW(box, WM_CLOSE, 0, 0);
}

}  // namespace
}  // namespace shell
