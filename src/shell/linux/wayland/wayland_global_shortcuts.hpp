#pragma once
// The hotkey on Wayland, where a client cannot grab keys: the running instance exports a
// `capture` action on the session-bus name it owns as the single instance, and the user binds
// the key to `gapplication action <id> capture` in the desktop's shortcut settings. The action
// runs the registered handler; registering reports the line to bind, as the key itself could not
// be taken.
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "shell/global_shortcuts.hpp"

struct _GSimpleAction;
struct _GVariant;

namespace shell::linux_backend {

class WaylandGlobalShortcuts final : public GlobalShortcuts {
 public:
  // Adds the action to the running GApplication; app_id is its bus name.
  explicit WaylandGlobalShortcuts(std::string app_id);
  ~WaylandGlobalShortcuts() override;

  std::expected<void, std::string> unregister_all() override;
  // Keeps the handler for the action and fails with the text that names the line to bind.
  std::expected<void, std::string> register_shortcut(std::string_view text,
                                                     ShortcutHandler handler) override;

  // The command a desktop binding runs to start a capture.
  std::string capture_command() const;

 private:
  static void on_capture(_GSimpleAction*, _GVariant*, void* self);
  std::string app_id_;
  ShortcutHandler handler_;
  _GSimpleAction* action_ = nullptr;
};

}  // namespace shell::linux_backend
