/*
 * Chooses between the StatusNotifierItem and the XEmbed icon. build_on_main builds both (only the
 * item on Wayland) and watches the watcher's name. Each appearance starts registration attempts
 * tagged with watcher_generation_, so answers from an earlier appearance are dropped. Success
 * hides the XEmbed icon, while a final failure or the watcher vanishing shows it. A registration
 * and an embedding both end in report_shown, which fires the when_shown callback once.
 */
#include "shell/linux/tray/linux_tray.hpp"

#include <utility>

#include "base/log.hpp"
#include "shell/linux/wayland/wayland_session.hpp"
#include "shell/main_thread.hpp"

namespace shell::linux_backend {

std::expected<void, std::string> LinuxTray::build_tray(TrayOptions options) {
  std::expected<void, std::string> result;
  // The lambda holds result and options by reference, so it must have run by the time run_on_main
  // returns.
  run_on_main([&] { result = build_on_main(std::move(options)); });
  return result;
}

void LinuxTray::when_shown(std::function<void()> shown, guint fallback_ms) {
  if (shown_) return shown();
  on_shown_ = std::move(shown);
  shown_fallback_ = g_timeout_add(
      fallback_ms,
      +[](gpointer self) {
        auto* tray = static_cast<LinuxTray*>(self);
        // Cleared before report_shown so that it does not remove this very source, which ends by
        // returning G_SOURCE_REMOVE.
        tray->shown_fallback_ = 0;
        base::log_info("tray: no host has shown the icon yet; the windows are built all the same");
        tray->report_shown();
        return G_SOURCE_REMOVE;
      },
      this);
}

void LinuxTray::when_hostless(std::function<void()> report) {
  if (!on_wayland()) return;
  run_on_main([this, &report] {
    // The pair lives on the heap while the timer lasts and is deleted by the destroy notify;
    // host_seen_ stays true once any registration succeeded, even if the watcher vanished later.
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, kHostlessMs,
        +[](gpointer p) {
          auto* waiting = static_cast<std::pair<LinuxTray*, std::function<void()>>*>(p);
          if (!waiting->first->host_seen_) waiting->second();
          return G_SOURCE_REMOVE;
        },
        new std::pair<LinuxTray*, std::function<void()>>(this, std::move(report)),
        [](gpointer p) { delete static_cast<std::pair<LinuxTray*, std::function<void()>>*>(p); });
  });
}

void LinuxTray::report_shown() {
  shown_ = true;
  if (shown_fallback_) g_source_remove(std::exchange(shown_fallback_, 0));
  // exchange empties on_shown_ first, so later embeddings and registrations call nothing.
  if (auto shown = std::exchange(on_shown_, nullptr)) shown();
}

std::expected<void, std::string> LinuxTray::build_on_main(TrayOptions options) {
  xembed_.on_embedded([this] {
    base::log_info("tray: the XEmbed icon is in the tray");
    report_shown();
  });
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    base::log_info(std::string("tray: no session bus (") + error->message +
                   "), the XEmbed icon only");
    g_error_free(error);
    return xembed_.build(std::move(options), true);
  }
  // Hidden until the watcher's first report says which icon to show. Wayland has no XEmbed
  // tray (GTK's status icon cannot even be made there): the item is the only icon.
  if (!on_wayland()) {
    // options is copied here, not moved, because item_.start needs it too; on Wayland xembed_
    // stays unbuilt, so its later set_visible calls do nothing.
    if (auto built = xembed_.build(options, false); !built) return built;
  }
  if (auto started = item_.start(bus, id_, options, icon_pngs_); !started) {
    base::log_warn("tray: " + started.error() + "; the XEmbed icon only");
    xembed_.set_visible(true);
    return {};
  }
  g_bus_watch_name_on_connection(bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                 on_watcher_appeared, on_watcher_vanished, this, nullptr);
  return {};
}

void LinuxTray::on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer self) {
  auto* tray = static_cast<LinuxTray*>(self);
  // The increment makes answers and retries left over from an earlier appearance stale; 20 tries
  // give one call and up to 19 retries 250 ms apart.
  tray->try_register(++tray->watcher_generation_, kRegisterTries);
}

// A watcher may own its name a moment before its object is there, so a refusal is tried again.
void LinuxTray::try_register(unsigned generation, int tries_left) {
  item_.register_with_watcher([this, generation, tries_left](const std::string& error) {
    if (generation != watcher_generation_) return;
    if (error.empty()) {
      base::log_info("tray: registered " + item_.bus_name() + " with the StatusNotifierWatcher");
      xembed_.set_visible(false);
      host_seen_ = true;
      report_shown();
      return;
    }
    // tries_left counts this attempt: with 20, the retry carries 19, and the attempt made with 1
    // is the last, after which the XEmbed icon is shown.
    if (tries_left > 1) {
      struct Retry {
        LinuxTray* tray;
        unsigned generation;
        int tries_left;
      };
      g_timeout_add_full(
          G_PRIORITY_DEFAULT, kRegisterRetryMs,
          +[](gpointer p) {
            auto* r = static_cast<Retry*>(p);
            // Checked again when the timer fires, since the watcher may have gone or come back
            // during the wait.
            if (r->generation == r->tray->watcher_generation_) {
              r->tray->try_register(r->generation, r->tries_left);
            }
            return G_SOURCE_REMOVE;
          },
          new Retry{this, generation, tries_left - 1},
          [](gpointer p) { delete static_cast<Retry*>(p); });
      return;
    }
    base::log_warn("tray: " + error + "; the XEmbed icon instead");
    xembed_.set_visible(true);
  });
}

void LinuxTray::on_watcher_vanished(GDBusConnection*, const gchar*, gpointer self) {
  auto* tray = static_cast<LinuxTray*>(self);
  ++tray->watcher_generation_;
  // Only a change is logged; the icon is made visible either way, and host_seen_ is left as it
  // was.
  if (!tray->xembed_.visible()) base::log_info("tray: no StatusNotifierWatcher, the XEmbed icon");
  tray->xembed_.set_visible(true);
}

}  // namespace shell::linux_backend
