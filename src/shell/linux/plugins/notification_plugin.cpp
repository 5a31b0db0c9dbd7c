/*
 * Sends desktop notifications with the session bus's Notify method. A plain notice goes out at
 * once, and its one-shot Outcome is freed in on_sent. A notice with buttons becomes a HeldNotice
 * that is posted to the default main context. There it subscribes to ActionInvoked and
 * NotificationClosed, learns its id from the reply, and is deleted when that id closes or the send
 * fails. service_answers checks synchronously that a daemon replies at all.
 */
#include "shell/linux/plugins/notification_plugin.hpp"

#include <gio/gio.h>

#include <memory>

#include "base/log.hpp"
#include "shell/app.hpp"
#include "shell/command.hpp"
#include "shell/plugins.hpp"

namespace shell::linux_backend {

namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

// The bus keeps one shared connection; asking for it talks to the bus, never to the daemon.
std::expected<GDBusConnection*, std::string> session_bus() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  // The connection is returned with its own reference. send and service_answers unref it, and a
  // HeldNotice releases it in its destructor.
  if (bus != nullptr) return bus;
  std::string text = std::string("cannot show the notification: ") +
                     (error != nullptr ? error->message : "no session bus");
  g_clear_error(&error);
  return std::unexpected(text);
}

void on_sent(GObject* bus, GAsyncResult* result, gpointer data) {
  // unique_ptr takes the Outcome allocated in send, so it is freed on both the success and the
  // failure path; an empty Outcome is simply skipped.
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

// A notice with buttons: it listens for the daemon's signals until the notice is closed.
struct HeldNotice {
  std::vector<NotificationAction> actions;
  GDBusConnection* bus = nullptr;
  guint id = 0;
  guint on_invoked = 0;
  guint on_closed = 0;

  // Only subscriptions that were actually made are dropped, and then the bus reference handed over
  // from session_bus is released.
  ~HeldNotice() {
    if (on_invoked != 0) g_dbus_connection_signal_unsubscribe(bus, on_invoked);
    if (on_closed != 0) g_dbus_connection_signal_unsubscribe(bus, on_closed);
    g_object_unref(bus);
  }
};

void on_action_invoked(GDBusConnection*, const char*, const char*, const char*, const char*,
                       GVariant* params, gpointer data) {
  auto* held = static_cast<HeldNotice*>(data);
  guint id = 0;
  const char* key = nullptr;
  g_variant_get(params, "(u&s)", &id, &key);
  // Until on_held_sent stores the daemon's id, held->id stays 0 and every signal is ignored; after
  // that, signals about other notices carry other ids.
  if (id != held->id || held->id == 0) return;
  for (const auto& action : held->actions) {
    // Every action whose id equals the key runs, so duplicate ids each fire.
    if (action.id == key && action.invoked) action.invoked();
  }
}

void on_notice_closed(GDBusConnection*, const char*, const char*, const char*, const char*,
                      GVariant* params, gpointer data) {
  auto* held = static_cast<HeldNotice*>(data);
  guint id = 0;
  guint reason = 0;
  g_variant_get(params, "(uu)", &id, &reason);
  // Closing this notice deletes it, which unsubscribes both handlers so that no more signals reach
  // it.
  if (id == held->id && held->id != 0) delete held;
}

void on_held_sent(GObject* bus, GAsyncResult* result, gpointer data) {
  auto* held = static_cast<HeldNotice*>(data);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (reply == nullptr) {
    base::log_debug(std::string("cannot show the notification: ") +
                    (error != nullptr ? error->message : "unknown error"));
    g_clear_error(&error);
    // With no reply there will never be an id, so the held notice is deleted here instead of
    // waiting for a close.
    delete held;
    return;
  }
  // From here the notice lives until NotificationClosed arrives with this id.
  g_variant_get(reply, "(u)", &held->id);
  g_variant_unref(reply);
}

// The strings are copies, so they outlive the show_notification call; send_held frees the whole
// struct.
struct NoticeToSend {
  std::string app_name, title, body;
  HeldNotice* held;
};

// Runs on the event loop, whose context then delivers the daemon's signals and answer.
gboolean send_held(gpointer data) {
  std::unique_ptr<NoticeToSend> notice(static_cast<NoticeToSend*>(data));
  HeldNotice* held = notice->held;
  // Both subscriptions exist before Notify is sent, so no signal about this notice can come before
  // there is a handler for it.
  held->on_invoked = g_dbus_connection_signal_subscribe(held->bus, kName, kName, "ActionInvoked",
                                                        kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                        on_action_invoked, held, nullptr);
  held->on_closed = g_dbus_connection_signal_subscribe(
      held->bus, kName, kName, "NotificationClosed", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      on_notice_closed, held, nullptr);
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  for (const auto& action : held->actions) {
    // Actions go out as alternating id and label, so an action with id "open" and label "Open"
    // gives ["open", "Open"].
    g_variant_builder_add(&actions, "s", action.id.c_str());
    g_variant_builder_add(&actions, "s", action.label.c_str());
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  GVariant* args = g_variant_new("(susssasa{sv}i)", notice->app_name.c_str(), 0U, "",
                                 notice->title.c_str(), notice->body.c_str(), &actions, &hints, -1);
  g_dbus_connection_call(held->bus, kName, kPath, kName, "Notify", args, G_VARIANT_TYPE("(u)"),
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_held_sent, held);
  return G_SOURCE_REMOVE;
}

}  // namespace

std::expected<void, std::string> BusNotifier::show_notification(
    const std::string& title, const std::string& body, std::vector<NotificationAction> actions) {
  // Without actions there is nothing to listen for, so the plain fire-and-forget path is used.
  if (actions.empty()) return show_notification(title, body);
  auto bus = session_bus();
  if (!bus) return std::unexpected(bus.error());
  // The bus reference from session_bus passes to the held notice; id and both subscriptions start
  // at 0.
  auto* held = new HeldNotice{std::move(actions), *bus};
  // With a null context this uses the default main context: it runs at once if the caller owns
  // that context, otherwise on a later loop iteration. Success here means only that the notice was
  // posted.
  g_main_context_invoke(nullptr, send_held, new NoticeToSend{app_name_, title, body, held});
  return {};
}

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
  // Success means only that the call was queued; the daemon's answer or error reaches outcome
  // later through on_sent.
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
  // Both closures hold the notifier, which keeps it alive behind the raw pointer that init gives
  // the platform.
  auto notifier = std::make_shared<linux_backend::BusNotifier>("zevrik");
  Plugin p{"notification", {}, {}};
  p.init = [notifier](App& app) { app.platform().notifier = notifier.get(); };
  // A page's confirmation of what the user just did; the bus call never waits for the daemon.
  p.operations.emplace("notify", [notifier](App&, CommandCall& call) {
    auto title = call.read_string("title");
    if (!title) return call.reply(Reply::fail_text(title.error()));
    auto body = call.read_optional_string("body");
    if (!body) return call.reply(Reply::fail_text(body.error()));
    // A missing body is sent as an empty string.
    auto shown = notifier->show_notification(*title, body->value_or(""));
    call.reply(shown ? Reply::null() : Reply::fail_text(shown.error()));
  });
  return p;
}
