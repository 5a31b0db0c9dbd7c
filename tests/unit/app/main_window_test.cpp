/*
 * Tests for app::show_main, app::on_second_instance and app::on_window_event, run against
 * testing_support::FakeApp, whose windows record each call in order as a text such as "show:main".
 * A window counts as present only when its label is in fake.windows.open. Most tests compare the
 * whole recorded sequence, so the order of the calls is part of what they check.
 */
#include <gtest/gtest.h>

#include "app/main_window.hpp"
#include "support/fake_platform.hpp"

namespace {

TEST(ShowMain, SendsTheRouteBeforeShowingRestoringAndFocusing) {
  testing_support::FakeApp fake;
  fake.windows.open.insert("main");
  // The navigate event comes first, so the page has its route before the window appears; the route
  // is recorded JSON-quoted.
  app::show_main(fake.app, "account");
  EXPECT_EQ(fake.windows.calls, (std::vector<std::string>{"emit:navigate=\"account\"", "show:main",
                                                          "unminimize:main", "focus:main"}));
}

TEST(ShowMain, WithoutTheWindowNothingHappens) {
  testing_support::FakeApp fake;
  // "main" was never added to open, so show_main finds no window and records nothing, not even the
  // emit.
  app::show_main(fake.app, "recent");
  EXPECT_TRUE(fake.windows.calls.empty());
}

TEST(ShowMain, SecondInstanceShowsRecent) {
  testing_support::FakeApp fake;
  fake.windows.open.insert("main");
  // Even with --minimized among the arguments, the second instance navigates to recent; only the
  // first recorded call is checked.
  app::on_second_instance(fake.app, {"zevrik", "--minimized"}, "/tmp");
  ASSERT_FALSE(fake.windows.calls.empty());
  EXPECT_EQ(fake.windows.calls.front(), "emit:navigate=\"recent\"");
}

TEST(WindowEvent, ClosingMainHidesItOtherWindowsClose) {
  testing_support::FakeApp fake;
  fake.windows.open = {"main", "toast", "overlay-0"};
  shell::WindowEvent close_main{shell::WindowEventKind::CloseRequested};
  app::on_window_event(fake.app, "main", close_main);
  EXPECT_TRUE(close_main.prevent_close);
  // "mainx" shows that the label must match in full, not as a prefix.
  for (const char* label : {"toast", "overlay-0", "mainx"}) {
    shell::WindowEvent close{shell::WindowEventKind::CloseRequested};
    app::on_window_event(fake.app, label, close);
    EXPECT_FALSE(close.prevent_close) << label;
  }
  shell::WindowEvent focused{shell::WindowEventKind::Focused};
  app::on_window_event(fake.app, "main", focused);
  EXPECT_FALSE(focused.prevent_close);
  // Only the single hide is recorded: other windows' closes and the Focused event make no window
  // calls.
  EXPECT_EQ(fake.windows.calls, (std::vector<std::string>{"hide:main"}));
}

}  // namespace
