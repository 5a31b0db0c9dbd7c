#include "shell/linux/notification_plugin.hpp"

#include <libnotify/notify.h>

#include <memory>

#include "shell/app.hpp"
#include "shell/command.hpp"
#include "shell/plugins.hpp"

namespace shell::linux_backend {

bool LibnotifyNotifier::initialised() {
  return notify_is_initted() || notify_init(app_name_.c_str());
}

namespace {

void on_action(NotifyNotification*, char* id, gpointer data) {
  auto* actions = static_cast<std::vector<NotificationAction>*>(data);
  for (const auto& action : *actions) {
    if (action.id == id && action.invoked) action.invoked();
  }
}

void delete_actions(gpointer data) { delete static_cast<std::vector<NotificationAction>*>(data); }

}  // namespace

std::expected<void, std::string> LibnotifyNotifier::show_notification(const std::string& title,
                                                                      const std::string& body) {
  return show_notification(title, body, {});
}

bool LibnotifyNotifier::offers_actions() {
  GList* caps = notify_get_server_caps();
  bool found = false;
  for (GList* c = caps; c != nullptr; c = c->next) {
    if (g_strcmp0(static_cast<const char*>(c->data), "actions") == 0) found = true;
  }
  g_list_free_full(caps, g_free);
  return found;
}

std::expected<void, std::string> LibnotifyNotifier::show_notification(
    const std::string& title, const std::string& body, std::vector<NotificationAction> actions) {
  std::lock_guard lock(mutex_);
  if (!initialised()) {
    return std::unexpected(std::string("the notification service could not be initialised"));
  }
  NotifyNotification* n = notify_notification_new(title.c_str(), body.c_str(), nullptr);
  if (!actions.empty() && offers_actions()) {
    // One list shared by the buttons, freed with the notification.
    auto* held = new std::vector<NotificationAction>(std::move(actions));
    for (std::size_t i = 0; i < held->size(); ++i) {
      notify_notification_add_action(n, (*held)[i].id.c_str(), (*held)[i].label.c_str(), on_action,
                                     held, i == 0 ? delete_actions : nullptr);
    }
    // A notification with buttons must outlive the call so the click reaches it; it is let go
    // when the service closes it.
    g_signal_connect(
        n, "closed",
        G_CALLBACK(+[](NotifyNotification* closed, gpointer) { g_object_unref(closed); }), nullptr);
    g_object_ref(n);
  }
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
  // A page's confirmation of what the user just did; shown off the event loop, as the bus call
  // may wait for the daemon to start.
  p.operations.emplace("notify", [notifier](App& app, CommandCall& call) {
    auto title = call.read_string("title");
    if (!title) return call.reply(Reply::fail_text(title.error()));
    auto body = call.read_optional_string("body");
    if (!body) return call.reply(Reply::fail_text(body.error()));
    auto held = std::make_shared<CommandCall>(std::move(call));
    spawn_async_task(app, [notifier, held, title = *title, body = body->value_or("")] {
      auto shown = notifier->show_notification(title, body);
      held->reply(shown ? Reply::null() : Reply::fail_text(shown.error()));
    });
  });
  return p;
}
