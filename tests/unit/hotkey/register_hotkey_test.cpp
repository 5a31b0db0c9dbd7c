/*
 * Tests that app::register_hotkey releases every shortcut before it registers the new text, passes
 * that text to the service unchanged, and gives back the service's own error text when either step
 * fails. A recording service logs each request in order and can be told which step should fail.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/hotkey.hpp"

namespace {

// Records what register_hotkey asks of the service and fails where told.
class RecordingShortcuts : public shell::GlobalShortcuts {
 public:
  // Each request in the order it arrived.
  std::vector<std::string> calls;
  std::optional<std::string> unregister_error;
  // When set, that step fails with this text and the handler is not stored.
  std::optional<std::string> register_error;
  // The last handler registered, so a test can fire it as the service would.
  shell::ShortcutHandler handler;

  std::expected<void, std::string> unregister_all() override {
    calls.push_back("unregister_all");
    if (unregister_error) return std::unexpected(*unregister_error);
    return {};
  }
  std::expected<void, std::string> register_shortcut(std::string_view text,
                                                     shell::ShortcutHandler h) override {
    calls.push_back("register " + std::string(text));
    if (register_error) return std::unexpected(*register_error);
    handler = std::move(h);
    return {};
  }
};

TEST(RegisterHotkey, UnregistersAllThenRegistersTheTextUnchanged) {
  RecordingShortcuts service;
  int presses = 0;
  auto handler = [&](shell::ShortcutState s) { presses += s == shell::ShortcutState::Pressed; };
  // The leading space reaches the service as is, hence "register  ctrl+shift+s" with two spaces.
  // Each call starts with unregister_all, so registering twice does not stack shortcuts.
  EXPECT_EQ(app::register_hotkey(service, " ctrl+shift+s", handler), std::nullopt);
  EXPECT_EQ(app::register_hotkey(service, " ctrl+shift+s", handler), std::nullopt);
  EXPECT_EQ(service.calls, (std::vector<std::string>{"unregister_all", "register  ctrl+shift+s",
                                                     "unregister_all", "register  ctrl+shift+s"}));
  // Only Pressed adds to presses, so 1 shows the registered handler is the one the test passed in.
  service.handler(shell::ShortcutState::Pressed);
  EXPECT_EQ(presses, 1);
}

TEST(RegisterHotkey, FailuresReturnTheServiceTextUnchanged) {
  RecordingShortcuts unregister_fails;
  unregister_fails.unregister_error = "cannot release";
  EXPECT_EQ(app::register_hotkey(unregister_fails, "F8", [](auto) {}), "cannot release");
  // A failed unregister stops the registration: no "register" request follows.
  EXPECT_EQ(unregister_fails.calls, std::vector<std::string>{"unregister_all"});

  RecordingShortcuts register_fails;
  register_fails.register_error = "taken";
  EXPECT_EQ(app::register_hotkey(register_fails, "F8", [](auto) {}), "taken");
  EXPECT_EQ(register_fails.calls, (std::vector<std::string>{"unregister_all", "register F8"}));
}

}  // namespace
