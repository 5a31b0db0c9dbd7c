/*
 * Takes the hotkey through a GApplication action named capture, which a desktop key binding starts
 * with the gapplication command. The constructor exports the action on the default application;
 * register_shortcut stores the handler, the text and the parsed shortcut; on_capture hands each
 * run to the handler as a press and a release and marks the binding as working. desktop_binding
 * and add_desktop_binding turn the stored shortcut into the line or GNOME entry the user needs.
 */
#include "shell/linux/wayland/wayland_global_shortcuts.hpp"

#include <gdk/gdk.h>
#include <gio/gio.h>

#include "base/log.hpp"
#include "shell/desktop_binding.hpp"
#include "shell/hotkey_table.hpp"
#include "shell/linux/wayland/gnome_keybinding.hpp"

namespace shell::linux_backend {

WaylandGlobalShortcuts::WaylandGlobalShortcuts(std::string app_id, std::string desktop)
    : app_id_(std::move(app_id)), desktop_(binding_desktop(desktop)) {
  action_ = g_simple_action_new("capture", nullptr);
  g_signal_connect(action_, "activate", G_CALLBACK(on_capture), this);
  // Without a default GApplication the action is not exported, so no desktop binding can reach it.
  if (GApplication* app = g_application_get_default()) {
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action_));
  }
}

WaylandGlobalShortcuts::~WaylandGlobalShortcuts() {
  if (GApplication* app = g_application_get_default()) {
    g_action_map_remove_action(G_ACTION_MAP(app), "capture");
  }
  // Disconnected before the unref, so a reference to the action held elsewhere cannot run
  // on_capture with this object gone.
  g_signal_handlers_disconnect_by_data(action_, this);
  g_object_unref(action_);
}

void WaylandGlobalShortcuts::on_capture(_GSimpleAction*, _GVariant*, void* self) {
  auto& me = *static_cast<WaylandGlobalShortcuts*>(self);
  if (!me.handler_) {
    base::log_warn("capture action: no hotkey is registered");
    return;
  }
  me.fired_ = true;
  // A desktop binding gives no release; the handler sees a whole press.
  const auto handler = me.handler_;
  handler(ShortcutState::Pressed);
  handler(ShortcutState::Released);
}

std::string WaylandGlobalShortcuts::capture_command() const {
  return "gapplication action " + app_id_ + " capture";
}

std::expected<void, std::string> WaylandGlobalShortcuts::unregister_all() {
  // The text stays: a binding that ran for it still works when the same text comes back.
  handler_ = nullptr;
  return {};
}

std::expected<void, std::string> WaylandGlobalShortcuts::register_shortcut(
    std::string_view text, ShortcutHandler handler) {
  auto parsed = base::parse_shortcut(text);
  if (!parsed) return std::unexpected(parsed.error());
  if (handler_) return std::unexpected(shortcut_already_registered(text));
  handler_ = std::move(handler);
  // Proof of a working binding survives only the same text: unregister_all followed by
  // register_shortcut with the same text keeps fired_, while a new text clears it.
  fired_ = fired_ && text_ == text;
  text_ = std::string(text);
  shortcut_ = *parsed;
  base::log_info("global shortcuts: \"" + text_ + "\" works once the desktop binds it to `" +
                 capture_command() + "`");
  return {};
}

std::string WaylandGlobalShortcuts::accelerator() const {
  const char* name = gdk_keyval_name(shortcut_.keysym);
  return gnome_accelerator(shortcut_.modifiers, name ? name : "");
}

std::optional<DesktopBinding> WaylandGlobalShortcuts::desktop_binding() const {
  if (!handler_) return std::nullopt;
  DesktopBinding b;
  b.desktop = desktop_;
  b.hotkey = text_;
  b.command = capture_command();
  b.line = b.command;
  if (desktop_ == "sway") {
    const char* name = gdk_keyval_name(shortcut_.keysym);
    // Sway gets a full config line for the key; other desktops get the bare command as their line.
    b.line = sway_binding_line(shortcut_.modifiers, name ? name : "", b.command);
  }
  if (fired_) b.bound = true;
  if (desktop_ == "gnome" && gnome_keybindings_available()) {
    b.can_add = true;
    // GNOME's own list is the truth: an entry of ours on another key does not start us on this.
    const auto bound_to = gnome_binding_of(b.command);
    // Bound when the action has run, or when GNOME holds our command on exactly this accelerator.
    b.bound = fired_ || (bound_to && *bound_to == accelerator());
  }
  return b;
}

std::expected<void, std::string> WaylandGlobalShortcuts::add_desktop_binding() {
  if (!handler_) return std::unexpected(std::string("no hotkey is registered"));
  if (desktop_ != "gnome") return GlobalShortcuts::add_desktop_binding();
  return set_gnome_binding("zevrik", capture_command(), accelerator());
}

}  // namespace shell::linux_backend
