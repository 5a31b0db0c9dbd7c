// set_settings and use_fallback_hotkey over a shortcut service that refuses some texts.
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "../settings/size_limit.hpp"
#include "app/commands.hpp"
#include "shell/memory_credentials.hpp"
#include "shell/paths.hpp"
#include "state/app_settings.hpp"
#include "state/app_state.hpp"
#include "support/fake_platform.hpp"
#include "support/fake_shortcuts.hpp"

namespace {

// A failure text as the reply carries it.
std::string quoted(const char* text) { return nlohmann::json(text).dump(); }

// Each test starts from stored default settings, with PrintScreen registered and hotkey_registered
// true, in a data directory that XDG_DATA_HOME points to, so the settings file lands there.
class SettingsCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hotkey is registered on the event-loop thread: this thread plays that part.
    g_main_context_acquire(g_main_context_default());
    // The process id in the name keeps concurrent test processes apart; the directory is removed
    // before use and again in TearDown.
    data = std::filesystem::temp_directory_path() /
           ("zevrik-settings-commands-" + std::to_string(::getpid()));
    std::filesystem::remove_all(data);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    fake.app.register_state(std::make_shared<state::AppState>());
    fake.app.platform().shortcuts = &shortcuts;
    fake.app.platform().credentials = &credentials;
    // As after a start-up whose registration of the stored hotkey worked.
    ASSERT_FALSE(state::save_settings(fake.app, state::Settings{}).has_value());
    shortcuts.registered = {"PrintScreen"};
    *state().hotkey_registered.lock() = true;
  }
  void TearDown() override {
    g_main_context_release(g_main_context_default());
    std::filesystem::remove_all(data);
  }
  state::AppState& state() { return fake.app.lookup_state<state::AppState>(); }
  // Takes a copy of the flag under its lock, so the comparison that follows does not hold the
  // lock.
  std::optional<bool> registered() { return *state().hotkey_registered.lock(); }

  // dispatch_command must claim the command, and the callback stores the reply; a reply that never
  // came shows up as a failure with the text unanswered.
  shell::Reply call(const std::string& name, nlohmann::json arg) {
    std::optional<shell::Reply> reply;
    shell::CommandCall c(name, std::move(arg), "main", [&](shell::Reply r) { reply = r; });
    EXPECT_TRUE(app::dispatch_command(fake.app, c));
    return reply.value_or(shell::Reply::fail_text("unanswered"));
  }
  shell::Reply save(const std::string& hotkey) {
    // sound is set to false as well, so tests can see whether the other fields were stored even
    // when the hotkey is refused.
    return call("set_settings", {{"settings", {{"hotkey", hotkey}, {"sound", false}}}});
  }

  std::filesystem::path data;
  testing_support::FakeApp fake;
  testing_support::FakeShortcuts shortcuts;
  shell::MemoryCredentials credentials;
};

TEST_F(SettingsCommands, AnAcceptedHotkeyReplacesTheOldOneAndIsStored) {
  auto reply = save("Alt+S");
  EXPECT_EQ(reply.kind, shell::Reply::Kind::Json) << reply.json;
  // A substring check on the JSON reply: the flag and the new hotkey appear next to each other, in
  // this order.
  EXPECT_NE(reply.json.find(R"("hotkeyRegistered":true,"hotkey":"Alt+S")"), std::string::npos);
  EXPECT_EQ(shortcuts.registered, (std::vector<std::string>{"Alt+S"}));
  EXPECT_EQ(state::load_settings(fake.app).hotkey, "Alt+S");
  EXPECT_EQ(registered(), std::optional<bool>(true));
}

TEST_F(SettingsCommands, ARefusedHotkeyBringsBackThePreviousOneAndKeepsItStored) {
  shortcuts.refuse = {"Ctrl+Shift+S"};
  auto reply = save("Ctrl+Shift+S");
  EXPECT_EQ(reply.kind, shell::Reply::Kind::Failure);
  EXPECT_EQ(reply.json, quoted("Kısayol kaydedilemedi: Ctrl+Shift+S"));
  // The refused key is not left registered; PrintScreen is registered again in its place.
  EXPECT_EQ(shortcuts.registered, (std::vector<std::string>{"PrintScreen"}));
  const auto stored = state::load_settings(fake.app);
  EXPECT_EQ(stored.hotkey, "PrintScreen");
  EXPECT_FALSE(stored.sound) << "the other fields are stored all the same";
  EXPECT_EQ(registered(), std::optional<bool>(true));
}

// Both keys are refused, so restoring the old hotkey fails too: nothing ends up registered, the
// flag stays false and the stored hotkey is unchanged.
TEST_F(SettingsCommands, WhenThePreviousHotkeyIsHeldTooNothingIsRegistered) {
  // Start-up could not register PrintScreen; the user tries another key that is held too.
  shortcuts.refuse = {"PrintScreen", "Alt+S"};
  shortcuts.registered.clear();
  *state().hotkey_registered.lock() = false;
  EXPECT_EQ(save("Alt+S").json, quoted("Kısayol kaydedilemedi: Alt+S"));
  EXPECT_TRUE(shortcuts.registered.empty());
  EXPECT_EQ(state::load_settings(fake.app).hotkey, "PrintScreen");
  EXPECT_EQ(registered(), std::optional<bool>(false));
}

TEST_F(SettingsCommands, ARefusedFallbackKeepsThePreviousHotkey) {
  shortcuts.refuse = {"Ctrl+Shift+S"};
  // The fallback key here is Ctrl+Shift+S, which is refused; unlike set_settings, the failure text
  // is not the formatted hotkey message.
  auto reply = call("use_fallback_hotkey", nlohmann::json::object());
  EXPECT_EQ(reply.kind, shell::Reply::Kind::Failure);
  EXPECT_EQ(reply.json, quoted("shortcut is already taken by another program"));
  EXPECT_EQ(shortcuts.registered, (std::vector<std::string>{"PrintScreen"}));
  EXPECT_EQ(state::load_settings(fake.app).hotkey, "PrintScreen");
  EXPECT_EQ(registered(), std::optional<bool>(true));
}

// A save the disk refuses changes nothing: not what get_settings answers, not the registered
// hotkey, not the slot. The answer is the store's own error text.
TEST_F(SettingsCommands, AFailedSaveChangesNeitherTheRecordNorTheHotkey) {
  // The settings file inside the data directory that SetUp chose.
  const auto file = shell::app_data_dir() / "settings.json";
  // Each refusal gives a guard: holding it makes writes fail, dropping it undoes the refusal, and
  // nullptr means the refusal cannot be set up on this machine.
  struct Refusal {
    const char* name;
    std::function<std::shared_ptr<void>()> begin;  // undone when the result goes
  } refusals[] = {
      {"full disk", [] { return std::make_shared<testing_support::FileSizeLimit>(16); }},
      {"immutable file",
       [&file]() -> std::shared_ptr<void> {
         // The destructor clears the flag again, so later saves and TearDown's removal can touch
         // the file.
         struct Immutable {
           std::filesystem::path file;
           ~Immutable() { (void)std::system(("chattr -i '" + file.string() + "'").c_str()); }
         };
         // chattr +i fails without the privileges or filesystem support it needs; the case is then
         // skipped with a printed note.
         if (std::system(("chattr +i '" + file.string() + "' 2>/dev/null").c_str()) != 0)
           return nullptr;
         return std::make_shared<Immutable>(file);
       }},
  };
  const struct {
    const char* command;
    nlohmann::json argument;
  } calls[] = {
      {"set_settings", {{"settings", {{"hotkey", "Alt+S"}, {"sound", false}}}}},
      {"use_fallback_hotkey", nlohmann::json::object()},
  };
  for (const auto& refusal : refusals) {
    for (const auto& c : calls) {
      SCOPED_TRACE(std::string(refusal.name) + ", " + c.command);
      // The answer before the refusal, to compare with the answer after it.
      const auto before = call("get_settings", nlohmann::json::object()).json;
      shell::Reply reply;
      {
        // The guard lives only for the call inside this block, so the following get_settings runs
        // with the disk writable again.
        auto refused = refusal.begin();
        if (!refused) {
          std::printf("no %s here: not tried\n", refusal.name);
          continue;
        }
        reply = call(c.command, c.argument);
      }
      EXPECT_EQ(reply.kind, shell::Reply::Kind::Failure) << reply.json;
      // The error text names the settings file, which shows the reply is the store's own error.
      EXPECT_NE(reply.json.find("settings.json"), std::string::npos) << reply.json;
      EXPECT_EQ(call("get_settings", nlohmann::json::object()).json, before);
      EXPECT_EQ(shortcuts.registered, (std::vector<std::string>{"PrintScreen"}));
      EXPECT_EQ(registered(), std::optional<bool>(true));
    }
  }
}

}  // namespace
