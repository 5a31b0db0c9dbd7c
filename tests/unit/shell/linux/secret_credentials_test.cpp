// The libsecret store against a real Secret Service (gnome-keyring in the test session).
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "shell/linux/plugins/secret_credentials.hpp"

namespace shell::linux_backend {
namespace {

// Only a running service counts: starting one by D-Bus activation may leave it locked.
bool secret_service_running() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  // The bus daemon is asked whether anything owns the secrets name, with a wait of up to 2000 ms.
  // A failed connection or call counts as not running.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
  // The bus is released at once, since only the reply is read after this point.
  g_object_unref(bus);
  if (!reply) {
    g_clear_error(&error);
    return false;
  }
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned != FALSE;
}

class SecretCredentialsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!secret_service_running())
      GTEST_SKIP() << "no Secret Service owns org.freedesktop.secrets on the session bus";
  }
  void TearDown() override {
    // Only a test that ran can have stored the entry. The removal result is ignored because the
    // test may already have deleted it.
    if (!IsSkipped()) (void)store.remove(service, "device-token");
  }
  // A service name of this run only, so a real token of this user is never touched.
  const std::string service = "zevrik-test-" + std::to_string(getpid());
  SecretCredentials store;
};

TEST_F(SecretCredentialsTest, StoresReplacesAndDeletes) {
  // Before any set, the calls themselves succeed: get gives an empty optional and remove reports
  // that nothing was deleted.
  EXPECT_EQ(store.get(service, "device-token").value(), std::nullopt);
  EXPECT_EQ(store.remove(service, "device-token").value(), false);

  ASSERT_TRUE(store.set(service, "device-token", "first"));
  // A second set with the same service and name replaces the first, and non-ASCII text comes back
  // unchanged.
  ASSERT_TRUE(store.set(service, "device-token", "ikinci-şğü"));
  EXPECT_EQ(store.get(service, "device-token").value(), "ikinci-şğü");
  // An entry is found by both service and name, so another name under the same service finds
  // nothing.
  EXPECT_EQ(store.get(service, "other-user").value(), std::nullopt);

  EXPECT_EQ(store.remove(service, "device-token").value(), true);
  EXPECT_EQ(store.get(service, "device-token").value(), std::nullopt);
}

TEST_F(SecretCredentialsTest, KeepsAnEmptySecretAndRefusesAnOverlongOne) {
  ASSERT_TRUE(store.set(service, "device-token", ""));
  EXPECT_EQ(store.get(service, "device-token").value(), "");

  // 1280 characters are accepted and 1281 refused with a message naming a limit of 2560, and the
  // refused set leaves the stored value as it was.
  ASSERT_TRUE(store.set(service, "device-token", std::string(1280, 'a')));
  auto refused = store.set(service, "device-token", std::string(1281, 'a'));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars");
  EXPECT_EQ(store.get(service, "device-token").value(), std::string(1280, 'a'))
      << "the old secret stays";
}

TEST_F(SecretCredentialsTest, EntryIsFoundByItsAttributesFromOtherTools) {
  // secret-tool finds the entry by the attributes service and username. The exact comparison
  // expects the secret without a trailing newline.
  if (system("command -v secret-tool >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "secret-tool is not installed";
  ASSERT_TRUE(store.set(service, "device-token", "visible"));
  const std::string command = "secret-tool lookup service " + service + " username device-token";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[64] = {};
  // At most 63 bytes are read, so the buffer keeps a zero byte at its end.
  const std::size_t n = fread(buffer, 1, sizeof buffer - 1, pipe);
  pclose(pipe);
  EXPECT_EQ(std::string(buffer, n), "visible");
}

}  // namespace
}  // namespace shell::linux_backend
