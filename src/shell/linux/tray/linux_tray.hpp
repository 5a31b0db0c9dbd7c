#pragma once
// The tray on Linux: a StatusNotifierItem while a watcher owns its name on the session bus,
// else the XEmbed icon. It follows the watcher, so the user always sees exactly one icon.
#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "shell/linux/tray/gtk_tray.hpp"
#include "shell/linux/tray/sni_item.hpp"
#include "shell/tray.hpp"

namespace shell::linux_backend {

class LinuxTray final : public Tray {
 public:
  // id names the item to the host; icon_pngs are larger pictures of the tray icon.
  LinuxTray(std::string id, std::vector<std::span<const std::uint8_t>> icon_pngs)
      : id_(std::move(id)), icon_pngs_(std::move(icon_pngs)) {}

  std::expected<void, std::string> build_tray(TrayOptions options) override;

  // Calls shown once, on the main thread, when a host shows the icon (the watcher took the item
  // or a tray embedded it), or after fallback_ms when none does.
  void when_shown(std::function<void()> shown, guint fallback_ms);

  // On Wayland, where the item is the only icon: reports when no watcher took it within
  // kHostlessMs of the build.
  void when_hostless(std::function<void()> report) override;

 private:
  void report_shown();
  std::expected<void, std::string> build_on_main(TrayOptions options);
  static void on_watcher_appeared(GDBusConnection*, const gchar* name, const gchar* owner,
                                  gpointer self);
  static void on_watcher_vanished(GDBusConnection*, const gchar* name, gpointer self);
  void try_register(unsigned generation, int tries_left);

  static constexpr int kRegisterTries = 20;
  static constexpr guint kRegisterRetryMs = 250;
  // Past a loaded start's registration retries.
  static constexpr guint kHostlessMs = 10000;

  std::string id_;
  std::vector<std::span<const std::uint8_t>> icon_pngs_;
  GtkTray xembed_;
  SniItem item_;
  // Counts the watcher's comings and goings; a registration answer of an earlier one is stale.
  unsigned watcher_generation_ = 0;
  bool shown_ = false;
  std::function<void()> on_shown_;
  guint shown_fallback_ = 0;
  bool host_seen_ = false;
};

}  // namespace shell::linux_backend
