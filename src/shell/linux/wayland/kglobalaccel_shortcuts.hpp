#pragma once
// The hotkey on KDE Plasma under Wayland, through KDE's shortcut service (org.kde.kglobalaccel,
// served inside KWin): the program registers one action, asks for its key, and hears the
// service's press signal. A key that another program's action holds is refused, as a grab on X11
// is.
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/global_shortcuts.hpp"

struct _GDBusConnection;
struct _GVariant;

namespace shell::linux_backend {

class KGlobalAccelShortcuts final : public GlobalShortcuts {
 public:
  // Whether the session bus has the service.
  static bool available();
  // component: the service's name for the program; friendly_name is shown in KDE's settings.
  // also: a service that gets every registration as well (the capture action on the bus name,
  // which a desktop binding or a script may run).
  static std::expected<std::unique_ptr<KGlobalAccelShortcuts>, std::string> create(
      std::string component, std::string friendly_name, std::unique_ptr<GlobalShortcuts> also);
  // Frees the key, so that it does not stay held for a program that has ended.
  ~KGlobalAccelShortcuts() override;

  std::expected<void, std::string> unregister_all() override;
  std::expected<void, std::string> register_shortcut(std::string_view text,
                                                     ShortcutHandler handler) override;

 private:
  KGlobalAccelShortcuts(_GDBusConnection* bus, std::string component, std::string friendly_name);
  static void on_signal(_GDBusConnection*, const char*, const char*, const char*,
                        const char* signal, _GVariant* args, void* self);
  // Sets the action's keys (none frees them); the keys the service gave it, or its error.
  std::expected<std::vector<int>, std::string> set_keys(const std::vector<int>& keys);
  _GVariant* action_id() const;

  _GDBusConnection* bus_;
  std::string component_;
  std::string friendly_;
  std::string text_;  // registered, or empty
  std::shared_ptr<ShortcutHandler> handler_;
  std::unique_ptr<GlobalShortcuts> also_;
  unsigned signal_ = 0;
};

}  // namespace shell::linux_backend
