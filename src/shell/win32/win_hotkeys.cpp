#include "shell/win32/win_hotkeys.hpp"

#include <windows.h>

#include <vector>

#include "base/shortcut_parse.hpp"
#include "shell/main_thread.hpp"
#include "shell/win32/message_window.hpp"
#include "shell/win32/system_error.hpp"
#include "shell/win32/virtual_keys.hpp"

namespace shell::win32_backend {

namespace {
// How often a held key is looked at for its release.
constexpr UINT kReleasePollMs = 30;

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }
}  // namespace

struct WinHotkeys::Impl {
  struct Hotkey {
    int id = 0;
    unsigned vk = 0;
    unsigned mods = 0;
    std::shared_ptr<ShortcutHandler> handler;
    bool pressed = false;
  };

  std::unique_ptr<MessageWindow> window;
  std::vector<Hotkey> hotkeys;
  int next_id = 1;

  std::optional<LRESULT> on_message(UINT message, WPARAM wparam) {
    if (message == WM_HOTKEY) {
      for (auto& hotkey : hotkeys) {
        if (hotkey.id != static_cast<int>(wparam) || hotkey.pressed) continue;
        hotkey.pressed = true;
        SetTimer(window->handle(), static_cast<UINT_PTR>(hotkey.id), kReleasePollMs, nullptr);
        std::shared_ptr<ShortcutHandler> handler = hotkey.handler;
        (*handler)(ShortcutState::Pressed);  // may change hotkeys: nothing of it is used after
        return 0;
      }
      return 0;
    }
    if (message == WM_TIMER) {
      for (auto& hotkey : hotkeys) {
        if (hotkey.id != static_cast<int>(wparam)) continue;
        if (GetAsyncKeyState(static_cast<int>(hotkey.vk)) & 0x8000) return 0;
        KillTimer(window->handle(), wparam);
        hotkey.pressed = false;
        std::shared_ptr<ShortcutHandler> handler = hotkey.handler;
        (*handler)(ShortcutState::Released);
        return 0;
      }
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
    for (const auto& hotkey : impl_->hotkeys) {
      KillTimer(hwnd, static_cast<UINT_PTR>(hotkey.id));
      if (!UnregisterHotKey(hwnd, hotkey.id) && result) {
        result = std::unexpected(last_error_text("cannot release the global shortcuts"));
      }
    }
    impl_->hotkeys.clear();
  });
  return result;
}

std::expected<void, std::string> WinHotkeys::register_shortcut(std::string_view text,
                                                               ShortcutHandler handler) {
  auto parsed = base::parse_shortcut(text);
  if (!parsed) return std::unexpected(parsed.error());
  const auto vk = virtual_key(parsed->keysym);
  if (!vk)
    return std::unexpected("the key of shortcut " + quoted(text) + " is not on this keyboard");
  const unsigned mods = hotkey_modifiers(parsed->modifiers);

  std::expected<void, std::string> result;
  run_on_main([&] {
    for (const auto& other : impl_->hotkeys) {
      if (other.vk == *vk && other.mods == mods) {
        result = std::unexpected("shortcut " + quoted(text) + " is already registered");
        return;
      }
    }
    Impl::Hotkey hotkey;
    hotkey.id = impl_->next_id++;
    hotkey.vk = *vk;
    hotkey.mods = mods;
    hotkey.handler = std::make_shared<ShortcutHandler>(std::move(handler));
    // MOD_NOREPEAT: a held key reports its first press only.
    if (!RegisterHotKey(impl_->window->handle(), hotkey.id, mods | MOD_NOREPEAT, *vk)) {
      const DWORD code = GetLastError();
      if (code == ERROR_HOTKEY_ALREADY_REGISTERED) {
        result =
            std::unexpected("shortcut " + quoted(text) + " is already taken by another program");
      } else {
        result =
            std::unexpected(system_error_text("cannot register shortcut " + quoted(text), code));
      }
      return;
    }
    impl_->hotkeys.push_back(std::move(hotkey));
  });
  return result;
}

}  // namespace shell::win32_backend
