#include "shell/linux/wayland/wayland_global_shortcuts.hpp"

#include <gio/gio.h>

#include "base/log.hpp"
#include "base/shortcut_parse.hpp"

namespace shell::linux_backend {

WaylandGlobalShortcuts::WaylandGlobalShortcuts(std::string app_id) : app_id_(std::move(app_id)) {
  action_ = g_simple_action_new("capture", nullptr);
  g_signal_connect(action_, "activate", G_CALLBACK(on_capture), this);
  if (GApplication* app = g_application_get_default()) {
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action_));
  }
}

WaylandGlobalShortcuts::~WaylandGlobalShortcuts() {
  if (GApplication* app = g_application_get_default()) {
    g_action_map_remove_action(G_ACTION_MAP(app), "capture");
  }
  g_signal_handlers_disconnect_by_data(action_, this);
  g_object_unref(action_);
}

void WaylandGlobalShortcuts::on_capture(_GSimpleAction*, _GVariant*, void* self) {
  auto& me = *static_cast<WaylandGlobalShortcuts*>(self);
  if (!me.handler_) {
    base::log_warn("capture action: no hotkey is registered");
    return;
  }
  // A desktop binding gives no release; the handler sees a whole press.
  const auto handler = me.handler_;
  handler(ShortcutState::Pressed);
  handler(ShortcutState::Released);
}

std::string WaylandGlobalShortcuts::capture_command() const {
  return "gapplication action " + app_id_ + " capture";
}

std::expected<void, std::string> WaylandGlobalShortcuts::unregister_all() {
  handler_ = nullptr;
  return {};
}

std::expected<void, std::string> WaylandGlobalShortcuts::register_shortcut(
    std::string_view text, ShortcutHandler handler) {
  if (auto parsed = base::parse_shortcut(text); !parsed) return std::unexpected(parsed.error());
  if (handler_)
    return std::unexpected("shortcut \"" + std::string(text) + "\" is already registered");
  handler_ = std::move(handler);
  std::string text_to_bind =
      "Wayland lets no program take the key \"" + std::string(text) +
      "\" itself: bind it to the command `" + capture_command() +
      "` in your desktop's keyboard shortcut settings (sway: bindsym Print exec " +
      capture_command() + ")";
  // The callers keep only that it failed; the line to bind must reach the user somewhere.
  base::log_warn("global shortcuts: " + text_to_bind);
  return std::unexpected(std::move(text_to_bind));
}

}  // namespace shell::linux_backend
