// Shortcut texts registered with RegisterHotKey, and refused as the user is told.
#include <gtest/gtest.h>
#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/shortcut_parse.hpp"
#include "event_loop.hpp"
#include "shell/win32/virtual_keys.hpp"
#include "shell/win32/win_hotkeys.hpp"

namespace shell::win32_backend {
namespace {

// Each text goes through the shortcut parser first, then virtual_key maps the keysym. A letter
// maps to its upper-case character whatever case was typed, a digit to its character, and named
// keys to their VK_ constants.
TEST(VirtualKeys, ShortcutKeysMapToTheirVirtualKeys) {
  const std::pair<const char*, unsigned> cases[] = {
      {"PrintScreen", VK_SNAPSHOT},
      {"Ctrl+Shift+S", 'S'},
      {"Alt+s", 'S'},
      {"Digit7", '7'},
      {"F1", VK_F1},
      {"F24", VK_F24},
      {"Numpad0", VK_NUMPAD0},
      {"Numpad9", VK_NUMPAD9},
      {"PageDown", VK_NEXT},
      {"ArrowLeft", VK_LEFT},
      {"Escape", VK_ESCAPE},
      {"Space", VK_SPACE},
      {"NumpadAdd", VK_ADD},
      {"AudioVolumeMute", VK_VOLUME_MUTE},
      {"MediaTrackNext", VK_MEDIA_NEXT_TRACK},
  };
  for (const auto& [text, vk] : cases) {
    auto parsed = base::parse_shortcut(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(virtual_key(parsed->keysym), std::optional<unsigned>(vk)) << text;
  }
  // Each modifier maps to its MOD_ flag, and a shortcut with none gives 0.
  EXPECT_EQ(hotkey_modifiers(base::parse_shortcut("Ctrl+Shift+Alt+Super+A")->modifiers),
            static_cast<unsigned>(MOD_CONTROL | MOD_SHIFT | MOD_ALT | MOD_WIN));
  EXPECT_EQ(hotkey_modifiers(base::parse_shortcut("PrintScreen")->modifiers), 0u);
}

// Holds a combination on a thread of its own, as another program would.
class OtherHolder {
 public:
  // The constructor waits until the thread has tried the registration, so held() and the thread id
  // are set once it returns.
  OtherHolder(unsigned mods, unsigned vk) {
    thread_ = std::thread([this, mods, vk] {
      MSG msg;
      PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue, for the quit
      const bool held = RegisterHotKey(nullptr, 1, mods, vk) != FALSE;
      {
        std::lock_guard lock(mutex_);
        id_ = GetCurrentThreadId();
        held_ = held;
        ready_ = true;
      }
      cv_.notify_one();
      // Pumps until WM_QUIT; a hotkey registered without a window belongs to this thread, so it is
      // released here.
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      }
      if (held) UnregisterHotKey(nullptr, 1);
    });
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return ready_; });
  }
  // WM_QUIT ends the thread's loop, so join returns only after the hotkey is released.
  ~OtherHolder() {
    PostThreadMessageW(id_, WM_QUIT, 0, 0);
    thread_.join();
  }
  bool held() const { return held_; }

 private:
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  DWORD id_ = 0;
  bool held_ = false, ready_ = false;
};

class WinHotkeysTest : public testing::Test {
 protected:
  void SetUp() override {
    win32_test::ensure_event_loop();
    auto made = WinHotkeys::create();
    ASSERT_TRUE(made) << made.error();
    hotkeys = std::move(*made);
  }
  std::unique_ptr<WinHotkeys> hotkeys;
  // A handler that does nothing, since these tests look only at registration.
  ShortcutHandler ignore = [](ShortcutState) {};
};

TEST_F(WinHotkeysTest, ACombinationAnotherProgramHoldsIsRefusedWithItsText) {
  OtherHolder other(MOD_CONTROL | MOD_SHIFT, 'S');
  ASSERT_TRUE(other.held());
  // Windows refused the combination, and the error quotes the text as given.
  EXPECT_EQ(hotkeys->register_shortcut("Ctrl+Shift+S", ignore).error(),
            "shortcut \"Ctrl+Shift+S\" is already taken by another program");
  // A refusal leaves nothing behind: the next combination goes through.
  EXPECT_TRUE(hotkeys->register_shortcut("Alt+S", ignore));
}

TEST_F(WinHotkeysTest, RegistersReleasesAndRegistersAgain) {
  ASSERT_TRUE(hotkeys->register_shortcut("Ctrl+Shift+F7", ignore));
  // The lower-case text names the same combination, so it counts as a duplicate, and the error
  // quotes it as typed.
  EXPECT_EQ(hotkeys->register_shortcut("ctrl+shift+f7", ignore).error(),
            "shortcut \"ctrl+shift+f7\" is already registered");
  {
    // What we hold, nobody else gets.
    OtherHolder other(MOD_CONTROL | MOD_SHIFT, VK_F7);
    EXPECT_FALSE(other.held());
  }
  ASSERT_TRUE(hotkeys->unregister_all());
  {
    // After unregister_all, another thread can take the same combination.
    OtherHolder other(MOD_CONTROL | MOD_SHIFT, VK_F7);
    EXPECT_TRUE(other.held());
  }
  // Registering again after the release works, and a second shortcut can be held alongside it.
  EXPECT_TRUE(hotkeys->register_shortcut("Ctrl+Shift+F7", ignore));
  EXPECT_TRUE(hotkeys->register_shortcut("PrintScreen", ignore));
}

TEST_F(WinHotkeysTest, TextsThatDoNotParseComeBackAsTheParserSaysAndHoldNothing) {
  for (const char* text : {"", "Ctrl+", "Ctrl+Nope"}) {
    auto refused = hotkeys->register_shortcut(text, ignore);
    ASSERT_FALSE(refused) << text;
    // The error is the parser's own text, unchanged.
    EXPECT_EQ(refused.error(), base::parse_shortcut(text).error());
  }
}

}  // namespace
}  // namespace shell::win32_backend
