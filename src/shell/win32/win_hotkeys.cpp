/*
 * Global shortcuts through RegisterHotKey on a message-only window, with each combination's press
 * and release passed to a HotkeyTable. WM_HOTKEY finds the entry by id, marks it pressed and
 * starts a timer that has the same id. Each WM_TIMER reads the key's live state, and once the key
 * is up it kills the timer and reports the release. Every public method reaches the table and the
 * window inside run_on_main. Ids come from next_id, which advances only after check_free accepts a
 * combination.
 */
#include "shell/win32/win_hotkeys.hpp"

#include <windows.h>

#include <vector>

#include "base/shortcut_parse.hpp"
#include "shell/hotkey_table.hpp"
#include "shell/main_thread.hpp"
#include "shell/win32/message_window.hpp"
#include "shell/win32/system_error.hpp"
#include "shell/win32/virtual_keys.hpp"

namespace shell::win32_backend {

namespace {
// How often a held key is looked at for its release.
constexpr UINT kReleasePollMs = 30;

// A registered combination; equal when key and modifiers are, whatever the id.
struct WinKey {
  // Passed to RegisterHotKey and reused as the timer id, so one number links the hotkey message,
  // the timer and the table entry.
  int id = 0;
  unsigned vk = 0;
  unsigned mods = 0;
  // The id is left out so that check_free finds a combination that is already registered under an
  // earlier id.
  bool operator==(const WinKey& other) const { return vk == other.vk && mods == other.mods; }
};
}  // namespace

struct WinHotkeys::Impl {
  std::unique_ptr<MessageWindow> window;
  HotkeyTable<WinKey> hotkeys;
  int next_id = 1;

  std::optional<LRESULT> on_message(UINT message, WPARAM wparam) {
    if (message == WM_HOTKEY) {
      for (auto& hotkey : hotkeys.entries()) {
        // An entry that is already pressed ignores further WM_HOTKEY messages until its timer sees
        // the release.
        if (hotkey.key.id != static_cast<int>(wparam) || hotkey.pressed) continue;
        SetTimer(window->handle(), static_cast<UINT_PTR>(hotkey.key.id), kReleasePollMs, nullptr);
        hotkeys.press(hotkey);
        return 0;
      }
      return 0;
    }
    if (message == WM_TIMER) {
      for (auto& hotkey : hotkeys.entries()) {
        if (hotkey.key.id != static_cast<int>(wparam)) continue;
        // The high bit of GetAsyncKeyState means the key is down right now; the timer keeps
        // polling. Only the main key is checked, not the modifiers.
        if (GetAsyncKeyState(static_cast<int>(hotkey.key.vk)) & 0x8000) return 0;
        KillTimer(window->handle(), wparam);
        hotkeys.release(hotkey);
        return 0;
      }
      // A timer whose entry is gone, for example after unregister_all cleared the table, is
      // stopped so that it does not fire again.
      KillTimer(window->handle(), wparam);
      return 0;
    }
    return std::nullopt;
  }
};

std::expected<std::unique_ptr<WinHotkeys>, std::string> WinHotkeys::create() {
  auto impl = std::make_unique<Impl>();
  std::expected<void, std::string> made;
  run_on_main([&] {
    auto window = MessageWindow::create(MessageWindow::Kind::MessageOnly,
                                        [raw = impl.get()](UINT message, WPARAM wparam, LPARAM) {
                                          return raw->on_message(message, wparam);
                                        });
    if (!window) {
      made = std::unexpected(window.error());
      return;
    }
    impl->window = std::move(*window);
  });
  if (!made) return std::unexpected(made.error());
  return std::unique_ptr<WinHotkeys>(new WinHotkeys(std::move(impl)));
}

WinHotkeys::WinHotkeys(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// The hotkeys are released and the window destroyed on the thread that owns them; an unregister
// failure is dropped here.
WinHotkeys::~WinHotkeys() {
  run_on_main([&] {
    (void)unregister_all();
    impl_->window.reset();
  });
}

std::expected<void, std::string> WinHotkeys::unregister_all() {
  std::expected<void, std::string> result;
  run_on_main([&] {
    HWND hwnd = impl_->window->handle();
    for (const auto& hotkey : impl_->hotkeys.entries()) {
      KillTimer(hwnd, static_cast<UINT_PTR>(hotkey.key.id));
      // Only the first failure is kept; the loop goes on so that every entry still gets its timer
      // killed and its unregister tried.
      if (!UnregisterHotKey(hwnd, hotkey.key.id) && result) {
        result = std::unexpected(last_error_text(std::string(kShortcutsNotReleased)));
      }
    }
    // The table is emptied even when an unregister failed.
    impl_->hotkeys.clear();
  });
  return result;
}

std::expected<void, std::string> WinHotkeys::register_shortcut(std::string_view text,
                                                               ShortcutHandler handler) {
  auto parsed = base::parse_shortcut(text);
  if (!parsed) return std::unexpected(parsed.error());
  // A key with no virtual-key code is refused before any work on the event-loop thread.
  const auto vk = virtual_key(parsed->keysym);
  if (!vk) return std::unexpected(shortcut_key_missing(text));
  const unsigned mods = hotkey_modifiers(parsed->modifiers);

  std::expected<void, std::string> result;
  run_on_main([&] {
    // The id is taken now but spent only after check_free passes; a later RegisterHotKey failure
    // still uses it up.
    WinKey key{impl_->next_id, *vk, mods};
    result = impl_->hotkeys.check_free(text, key);
    if (!result) return;
    ++impl_->next_id;
    // MOD_NOREPEAT: a held key reports its first press only.
    if (!RegisterHotKey(impl_->window->handle(), key.id, mods | MOD_NOREPEAT, *vk)) {
      const DWORD code = GetLastError();
      // A combination held by another program gets its own message; any other code gets the
      // system's error text.
      result = std::unexpected(code == ERROR_HOTKEY_ALREADY_REGISTERED
                                   ? shortcut_taken(text)
                                   : system_error_text(shortcut_not_registered(text), code));
      return;
    }
    // The entry is stored only once Windows has accepted the registration.
    impl_->hotkeys.add(std::string(text), key, std::move(handler));
  });
  return result;
}

}  // namespace shell::win32_backend
