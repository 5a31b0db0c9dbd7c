// Notifications through the session bus: shown by dunst (started by bus activation); with no
// notification service on the bus, refused with a text; with a daemon that never answers, sent
// without holding up the caller.
#include <cstdlib>
#include <optional>

#include "gui_support.hpp"
#include "shell/linux/plugins/notification_plugin.hpp"

namespace {

using namespace testing_support;
using Outcome = std::optional<std::expected<void, std::string>>;

bool expect_no_daemon() { return std::getenv("ZEVRIK_EXPECT_NO_NOTIFICATION_DAEMON") != nullptr; }

// The daemon's answer, once the main loop has brought it.
Outcome send_and_wait(const std::string& title, const std::string& body) {
  shell::linux_backend::BusNotifier notifier("zevrik");
  Outcome outcome;
  auto sent = notifier.send(title, body, [&](std::expected<void, std::string> r) { outcome = r; });
  if (!sent) return std::unexpected(sent.error());
  pump_until([&] { return outcome.has_value(); }, std::chrono::seconds(30));
  return outcome;
}

TEST(Notification, IsShownByTheNotificationService) {
  REQUIRE_DISPLAY();
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
  if (expect_no_daemon()) GTEST_SKIP() << "this run has no notification service";
  auto shown =
      send_and_wait("Bağlantı yok", "Ekran görüntüsü kuyruğa alındı; bağlantı gelince yüklenecek.");
  ASSERT_TRUE(shown.has_value());
  ASSERT_TRUE(*shown) << shown->error();
  // Once closed, dunst keeps what it showed in its history, under our title.
  auto history =
      run_pumping("dunstctl close-all 2>/dev/null; sleep 0.2; dunstctl history 2>/dev/null");
  if (history.status == 0 && !history.out.empty()) {
    EXPECT_NE(history.out.find("Bağlantı yok"), std::string::npos) << history.out;
  }
}

TEST(Notification, WithoutAServiceFailsWithAText) {
  if (!expect_no_daemon()) GTEST_SKIP() << "needs a bus without a notification service";
  auto shown = send_and_wait("Teşhis kaydedildi", "Masaüstü: zevrik-teshis-0.png");
  ASSERT_TRUE(shown.has_value());
  ASSERT_FALSE(*shown);
  EXPECT_TRUE(shown->error().starts_with("cannot show the notification: ")) << shown->error();
  EXPECT_FALSE(shell::linux_backend::BusNotifier("zevrik").service_answers());
}

// A daemon that takes the call and never answers, as one stopped with SIGSTOP.
struct HungDaemon {
  GDBusConnection* bus = nullptr;
  guint object = 0;
  guint name = 0;
  bool owned = false;
  std::vector<GDBusMethodInvocation*> calls;

  HungDaemon() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    bus = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    static const char* xml =
        "<node><interface name='org.freedesktop.Notifications'><method name='Notify'>"
        "<arg type='s' direction='in'/><arg type='u' direction='in'/>"
        "<arg type='s' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='s' direction='in'/><arg type='as' direction='in'/>"
        "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
        "<arg type='u' direction='out'/></method></interface></node>";
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
           GDBusMethodInvocation* call, gpointer self) {
          static_cast<HungDaemon*>(self)->calls.push_back(call);  // kept, never answered
        },
        nullptr,
        nullptr,
        {}};
    object =
        g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications",
                                          info->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(info);
    name = g_bus_own_name_on_connection(
        bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer self) {
          static_cast<HungDaemon*>(self)->owned = true;
        },
        nullptr, this, nullptr);
    pump_until([&] { return owned; });
  }
  ~HungDaemon() {
    for (auto* call : calls) g_dbus_method_invocation_return_value(call, g_variant_new("(u)", 1U));
    g_bus_unown_name(name);
    g_dbus_connection_unregister_object(bus, object);
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
  }
};

TEST(Notification, ADaemonThatNeverAnswersHoldsUpNoCaller) {
  if (!expect_no_daemon()) GTEST_SKIP() << "needs a bus where the test is the daemon";
  HungDaemon daemon;
  ASSERT_TRUE(daemon.owned);
  shell::linux_backend::BusNotifier notifier("zevrik");
  // Returns while the daemon still holds the call, not after the bus gives up on it.
  auto shown = notifier.show_notification("Teşhis kaydedildi", "Masaüstü: zevrik-teshis-0.png");
  ASSERT_TRUE(shown) << shown.error();
  pump_until([&] { return !daemon.calls.empty(); });
  EXPECT_EQ(daemon.calls.size(), 1U);
}

}  // namespace
