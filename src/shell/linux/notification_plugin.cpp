#include "shell/linux/notification_plugin.hpp"

#include <gio/gio.h>

#include <memory>

#include "base/log.hpp"
#include "shell/plugins.hpp"

namespace shell::linux_backend {

namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

// The bus keeps one shared connection; asking for it talks to the bus, never to the daemon.
std::expected<GDBusConnection*, std::string> session_bus() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus != nullptr) return bus;
  std::string text = std::string("cannot show the notification: ") +
                     (error != nullptr ? error->message : "no session bus");
  g_clear_error(&error);
  return std::unexpected(text);
}

void on_sent(GObject* bus, GAsyncResult* result, gpointer data) {
  std::unique_ptr<BusNotifier::Outcome> outcome(static_cast<BusNotifier::Outcome*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (reply != nullptr) {
    g_variant_unref(reply);
    if (*outcome) (*outcome)({});
    return;
  }
  std::string text = std::string("cannot show the notification: ") +
                     (error != nullptr ? error->message : "unknown error");
  g_clear_error(&error);
  if (*outcome) (*outcome)(std::unexpected(text));
}

}  // namespace

std::expected<void, std::string> BusNotifier::send(const std::string& title,
                                                   const std::string& body, Outcome outcome) {
  auto bus = session_bus();
  if (!bus) return std::unexpected(bus.error());
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  // app name, id to replace (none), icon, summary, body, actions, hints, expiry (the daemon's)
  GVariant* args = g_variant_new("(susssasa{sv}i)", app_name_.c_str(), 0U, "", title.c_str(),
                                 body.c_str(), &actions, &hints, -1);
  g_dbus_connection_call(*bus, kName, kPath, kName, "Notify", args, G_VARIANT_TYPE("(u)"),
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_sent,
                         new Outcome(std::move(outcome)));
  g_object_unref(*bus);
  return {};
}

std::expected<void, std::string> BusNotifier::show_notification(const std::string& title,
                                                                const std::string& body) {
  // Nobody waits for the answer; a failure is only worth a line for whoever reads the log.
  return send(title, body, [](std::expected<void, std::string> shown) {
    if (!shown) base::log_debug(shown.error());
  });
}

bool BusNotifier::service_answers() {
  auto bus = session_bus();
  if (!bus) return false;
  // The bus starts an activatable daemon for this call and answers once it runs; a daemon that
  // the session starts by itself answers here once it has taken its name.
  GVariant* reply = g_dbus_connection_call_sync(
      *bus, kName, kPath, kName, "GetServerInformation", nullptr, G_VARIANT_TYPE("(ssss)"),
      G_DBUS_CALL_FLAGS_NONE, static_cast<int>(kAnswerLimit.count()), nullptr, nullptr);
  g_object_unref(*bus);
  if (reply == nullptr) return false;
  g_variant_unref(reply);
  return true;
}

}  // namespace shell::linux_backend

shell::Plugin shell::notification_plugin() {
  auto notifier = std::make_shared<linux_backend::BusNotifier>("zevrik");
  Plugin p{"notification", {}, {}};
  p.init = [notifier](App& app) { app.platform().notifier = notifier.get(); };
  return p;
}
