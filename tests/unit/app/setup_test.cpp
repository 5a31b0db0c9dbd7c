#include "app/setup.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "shell/global_shortcuts.hpp"
#include "shell/memory_credentials.hpp"
#include "shell/tray.hpp"
#include "state/app_settings.hpp"
#include "state/app_state.hpp"
#include "support/fake_platform.hpp"
#include "support/fake_shortcuts.hpp"
#include "support/recording_notifier.hpp"

namespace {

class FakeTray : public shell::Tray {
 public:
  std::optional<shell::TrayOptions> built;
  std::expected<void, std::string> build_tray(shell::TrayOptions options) override {
    built = std::move(options);
    return {};
  }
};

class Setup : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hotkey is registered on the event-loop thread: this thread plays that part.
    g_main_context_acquire(g_main_context_default());
    data = std::filesystem::temp_directory_path() / ("zevrik-setup-" + std::to_string(::getpid()));
    std::filesystem::remove_all(data);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    state::Settings settings;
    settings.apiUrl = "http://127.0.0.1:9/api/v1";  // nothing listens: the worker's calls fail fast
    ASSERT_FALSE(state::save_settings(fake.app, settings).has_value());
    fake.app.register_state(std::make_shared<state::AppState>());
    fake.app.platform().shortcuts = &shortcuts;
    fake.app.platform().tray = &tray;
    fake.app.platform().credentials = &credentials;
    fake.app.platform().notifier = &notifier;
    fake.app.icon_rgba.assign(32 * 32 * 4, 0x80);
    fake.app.icon_width = fake.app.icon_height = 32;
  }
  void TearDown() override {
    g_main_context_release(g_main_context_default());
    // The queue worker started by setup may still be writing there.
    std::error_code ignored;
    std::filesystem::remove_all(data, ignored);
  }
  std::optional<bool> registered() {
    return *fake.app.lookup_state<state::AppState>().hotkey_registered.lock();
  }
  std::vector<std::string> events() {
    std::vector<std::string> out;
    for (auto& c : fake.windows.calls_so_far()) {
      if (c.starts_with("emit:hotkey-failed")) out.push_back(c);
    }
    return out;
  }

  std::filesystem::path data;
  testing_support::FakeShortcuts shortcuts;
  FakeTray tray;
  shell::MemoryCredentials credentials;
  testing_support::RecordingNotifier notifier;
  // Last, so it goes first: its runtime joins the queue worker that setup started before the
  // services that worker uses are gone.
  testing_support::FakeApp fake;
};

TEST_F(Setup, BuildsTheTrayAndRegistersTheHotkey) {
  EXPECT_EQ(registered(), std::nullopt);
  ASSERT_TRUE(app::setup(fake.app).has_value());
  EXPECT_EQ(registered(), std::optional<bool>(true));
  EXPECT_EQ(shortcuts.registered, (std::vector<std::string>{"PrintScreen"}));
  EXPECT_TRUE(events().empty());
  EXPECT_TRUE(notifier.shown().empty());
  ASSERT_TRUE(tray.built.has_value());
  EXPECT_EQ(tray.built->tooltip, "zevrik");
  ASSERT_EQ(tray.built->menu.size(), 8U);
  EXPECT_EQ(tray.built->menu[6].text, "Teşhis: ekranı masaüstüne kaydet");
  EXPECT_TRUE(tray.built->menu[1].id.empty());  // separator
}

TEST_F(Setup, ARefusedHotkeyIsReportedNotFatal) {
  shortcuts.refuse = {"PrintScreen"};
  ASSERT_TRUE(app::setup(fake.app).has_value());
  EXPECT_EQ(registered(), std::optional<bool>(false));
  EXPECT_EQ(events(), (std::vector<std::string>{"emit:hotkey-failed=\"PrintScreen\""}));
  // The notice is shown off the event loop, once the notification service answers.
  for (int i = 0; i < 500 && notifier.shown().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(notifier.shown(),
            (std::vector<std::string>{"zevrik|kısayol kaydedilemedi: PrintScreen"}));
}

TEST_F(Setup, TheNoticeOfARefusedHotkeyOffersTheFallbackAndTheSettings) {
  shortcuts.refuse = {"PrintScreen"};
  ASSERT_TRUE(app::setup(fake.app).has_value());
  for (int i = 0; i < 500 && notifier.actions().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const auto actions = notifier.actions();
  ASSERT_EQ(actions.size(), 2U);
  EXPECT_EQ(actions[0].label, "Ctrl+Shift+S kullan");
  EXPECT_EQ(actions[1].id, "default");

  // The button registers and keeps the fallback, and the pages learn the hotkey that works.
  actions[0].invoked();
  EXPECT_EQ(shortcuts.registered.back(), "Ctrl+Shift+S");
  EXPECT_EQ(registered(), std::optional<bool>(true));
  EXPECT_EQ(state::load_settings(fake.app).hotkey, "Ctrl+Shift+S");
  const auto calls = fake.windows.calls_so_far();
  EXPECT_NE(std::ranges::find(calls, "emit:hotkey-changed=\"Ctrl+Shift+S\""), calls.end());

  // A fallback that is held too keeps the notice's promise visible: the settings tab opens.
  shortcuts.refuse = {"PrintScreen", "Ctrl+Shift+S"};
  fake.windows.open.insert("main");
  actions[0].invoked();
  EXPECT_EQ(registered(), std::optional<bool>(false));
  const auto later = fake.windows.calls_so_far();
  EXPECT_NE(std::ranges::find(later, "emit:navigate=\"settings\""), later.end());
}

TEST_F(Setup, WithoutAWindowIconTheProgramStops) {
  fake.app.icon_rgba.clear();
  EXPECT_EXIT((void)app::setup(fake.app), ::testing::ExitedWithCode(101), "icon");
}

}  // namespace
