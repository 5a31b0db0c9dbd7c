/*
 * Tests app::notify_when_ready, which shows a notice on another thread once the notifier service
 * answers, retrying under a NoticeRetry of interval and try limit. RecordingNotifier counts each
 * ask, records each notice as "title|body", delays its first answer by answers_from and makes
 * showing fail when fail is set. The work is asynchronous, so the tests poll with wait_until, then
 * sleep briefly to check that nothing more arrives.
 */
#include "app/notify_when_ready.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "support/fake_platform.hpp"
#include "support/recording_notifier.hpp"

namespace {

using namespace std::chrono_literals;

// Polls up to 500 times at 10 ms, about five seconds, then checks once more so a result that lands
// during the last sleep still counts.
bool wait_until(const std::function<bool()>& done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

class NotifyWhenReady : public ::testing::Test {
 protected:
  void SetUp() override { fake.app.platform().notifier = &notifier; }
  // Declared first, destroyed last: the runtime stops before the notifier goes.
  testing_support::RecordingNotifier notifier;
  testing_support::FakeApp fake;
  // A short interval and a limit of 20 tries, which the give-up test sees as exactly 20 asks.
  const app::NoticeRetry quick{5ms, 20};
};

TEST_F(NotifyWhenReady, WaitsForTheServiceThenShowsOnce) {
  notifier.answers_from = 3;  // a daemon that comes up after us
  app::notify_when_ready(fake.app, "zevrik", "kısayol kaydedilemedi: PrintScreen", {}, quick);
  ASSERT_TRUE(wait_until([&] { return !notifier.shown().empty(); }));
  // With answers_from = 3, the notice appears on the fourth ask.
  EXPECT_EQ(notifier.asked(), 4);
  // Nothing more comes after it was shown.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(notifier.shown(),
            (std::vector<std::string>{"zevrik|kısayol kaydedilemedi: PrintScreen"}));
  // Still four: once a notice is shown, the retries stop.
  EXPECT_EQ(notifier.asked(), 4);
}

TEST_F(NotifyWhenReady, TriesAgainWhileShowingFailsAndGivesUpAtTheLimit) {
  struct Case {
    const char* name;
    bool answers;
    bool show_fails;
    std::size_t shown;
  };
  // Both cases use up all 20 tries: one never reaches the service and shows nothing; the other
  // reaches it on every try, and each failing show is still recorded.
  for (const Case c : {Case{"service never answers", false, false, 0},
                       Case{"showing keeps failing", true, true, 20}}) {
    SCOPED_TRACE(c.name);
    // A fresh notifier and app for each case, so counts do not carry over; app is declared after
    // n, so it is destroyed first, before the notifier its runtime may still use.
    testing_support::RecordingNotifier n;
    testing_support::FakeApp app;
    // 1000 lies far beyond the 20-try limit, so the service never answers within it.
    n.answers_from = c.answers ? 0 : 1000;
    n.fail = c.show_fails;
    app.app.platform().notifier = &n;
    app::notify_when_ready(app.app, "t", "b", {}, quick);
    ASSERT_TRUE(wait_until([&] { return n.asked() == 20; }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(n.asked(), 20);
    EXPECT_EQ(n.shown().size(), c.shown);
  }
}

}  // namespace
