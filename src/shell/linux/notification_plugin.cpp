#include "shell/linux/notification_plugin.hpp"

#include <libnotify/notify.h>

#include "shell/plugins.hpp"

namespace shell::linux_backend {

bool LibnotifyNotifier::initialised() {
  return notify_is_initted() || notify_init(app_name_.c_str());
}

std::expected<void, std::string> LibnotifyNotifier::show_notification(const std::string& title,
                                                                      const std::string& body) {
  std::lock_guard lock(mutex_);
  if (!initialised()) {
    return std::unexpected(std::string("the notification service could not be initialised"));
  }
  NotifyNotification* n = notify_notification_new(title.c_str(), body.c_str(), nullptr);
  GError* error = nullptr;
  const bool shown = notify_notification_show(n, &error);
  g_object_unref(n);
  if (shown) return {};
  std::string text =
      std::string("cannot show the notification: ") + (error ? error->message : "unknown error");
  g_clear_error(&error);
  return std::unexpected(text);
}

bool LibnotifyNotifier::service_answers() {
  std::lock_guard lock(mutex_);
  if (!initialised()) return false;
  // The bus starts an activatable daemon for this call and answers once it runs; a daemon that
  // the session starts by itself answers here once it has taken its name.
  char* name = nullptr;
  char* vendor = nullptr;
  char* version = nullptr;
  char* spec = nullptr;
  const bool answered = notify_get_server_info(&name, &vendor, &version, &spec);
  g_free(name);
  g_free(vendor);
  g_free(version);
  g_free(spec);
  return answered;
}

}  // namespace shell::linux_backend

shell::Plugin shell::notification_plugin() {
  auto notifier = std::make_shared<linux_backend::LibnotifyNotifier>("zevrik");
  Plugin p{"notification", {}, {}};
  p.init = [notifier](App& app) {
    notify_init("zevrik");
    app.platform().notifier = notifier.get();
  };
  return p;
}
