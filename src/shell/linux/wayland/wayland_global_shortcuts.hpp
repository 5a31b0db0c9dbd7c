#pragma once
// The hotkey on a Wayland desktop that lets no client take keys (GNOME, wlroots): the running
// instance exports a `capture` action on the session-bus name it owns as the single instance,
// and the user binds the key to `gapplication action <id> capture` in the desktop's shortcut
// settings. Registering keeps the handler and the text as the user's preference; the binding
// says what to add, and on GNOME the program can add it.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/shortcut_parse.hpp"
#include "shell/global_shortcuts.hpp"

struct _GSimpleAction;
struct _GVariant;

namespace shell::linux_backend {

class WaylandGlobalShortcuts final : public GlobalShortcuts {
 public:
  // Adds the action to the running GApplication; app_id is its bus name. desktop is
  // XDG_CURRENT_DESKTOP.
  WaylandGlobalShortcuts(std::string app_id, std::string desktop);
  ~WaylandGlobalShortcuts() override;

  std::expected<void, std::string> unregister_all() override;
  // Fails only for a text that does not parse or a second registration.
  std::expected<void, std::string> register_shortcut(std::string_view text,
                                                     ShortcutHandler handler) override;
  std::optional<DesktopBinding> desktop_binding() const override;
  std::expected<void, std::string> add_desktop_binding() override;

  // The command a desktop binding runs to start a capture.
  std::string capture_command() const;

 private:
  static void on_capture(_GSimpleAction*, _GVariant*, void* self);
  std::string accelerator() const;
  std::string app_id_;
  std::string desktop_;  // binding_desktop's name
  std::string text_;
  base::Shortcut shortcut_;
  ShortcutHandler handler_;
  bool fired_ = false;  // the action ran since this registration: the binding works
  _GSimpleAction* action_ = nullptr;
};

}  // namespace shell::linux_backend
