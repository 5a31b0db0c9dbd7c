// Notifications through the session bus: shown by dunst (started by bus activation), or, with
// no notification service on the bus, refused with a text.
#include <cstdlib>

#include "gui_support.hpp"
#include "shell/linux/notification_plugin.hpp"

namespace {

using namespace testing_support;

bool expect_no_daemon() { return std::getenv("ZEVRIK_EXPECT_NO_NOTIFICATION_DAEMON") != nullptr; }

TEST(Notification, IsShownByTheNotificationService) {
  REQUIRE_DISPLAY();
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
  if (expect_no_daemon()) GTEST_SKIP() << "this run has no notification service";
  shell::linux_backend::LibnotifyNotifier notifier("zevrik");
  auto shown = notifier.show_notification(
      "Bağlantı yok", "Ekran görüntüsü kuyruğa alındı; bağlantı gelince yüklenecek.");
  ASSERT_TRUE(shown) << shown.error();
  // Once closed, dunst keeps what it showed in its history, under our title.
  auto history =
      run_pumping("dunstctl close-all 2>/dev/null; sleep 0.2; dunstctl history 2>/dev/null");
  if (history.status == 0 && !history.out.empty()) {
    EXPECT_NE(history.out.find("Bağlantı yok"), std::string::npos) << history.out;
  }
}

TEST(Notification, WithoutAServiceFailsWithAText) {
  if (!expect_no_daemon()) GTEST_SKIP() << "needs a bus without a notification service";
  shell::linux_backend::LibnotifyNotifier notifier("zevrik");
  auto shown = notifier.show_notification("Teşhis kaydedildi", "Masaüstü: zevrik-teshis-0.png");
  ASSERT_FALSE(shown);
  EXPECT_TRUE(shown.error().starts_with("cannot show the notification: ")) << shown.error();
}

}  // namespace
