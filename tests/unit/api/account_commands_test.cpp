/*
 * Tests `auth_status` and `auth_logout` against the local service and its in-memory credential
 * store. Status is built from the store alone, and its dumped text is compared exactly. Logout
 * sends an unlink with the stored token, forgets that token and registers a new device. An unlink
 * failure is ignored, while store failures stop the sequence before registration. The offline
 * cases show that the old token is gone even when the new registration cannot be made.
 */
#include "api/account_commands.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/app_error.hpp"
#include "base/app_version.hpp"
#include "service_fixture.hpp"

namespace api {
namespace {

using AccountCommandsTest = ServiceTest;

TEST_F(AccountCommandsTest, StatusHasFourKeysInOrderAndNeverTheToken) {
  // The comparison is on dumped text, so key order and spacing count. A `nullopt` registration
  // state prints `null`, and `false` prints `false`.
  EXPECT_EQ(auth_status(store, std::nullopt, "PrintScreen").value().dump(),
            R"({"hasDevice":false,"version":")" + std::string(base::kAppVersion) +
                R"(","hotkeyRegistered":null,"hotkey":"PrintScreen"})");
  // With a token stored, `hasDevice` turns true, while the expected text leaves no place where the
  // token could appear.
  store_token("secret-token");
  const auto status = auth_status(store, false, "Ctrl+Shift+4").value().dump();
  EXPECT_EQ(status, R"({"hasDevice":true,"version":")" + std::string(base::kAppVersion) +
                        R"(","hotkeyRegistered":false,"hotkey":"Ctrl+Shift+4"})");
  EXPECT_TRUE(service.requests().empty()) << "the status never asks the service";

  // A failing store read makes status fail with a storage error that carries the store's message
  // unchanged.
  store.fail_get("Couldn't access platform secure storage: gone");
  EXPECT_EQ(auth_status(store, true, "PrintScreen").error(),
            base::AppError::storage("Couldn't access platform secure storage: gone"));
}

TEST_F(AccountCommandsTest, LogoutWithoutTokenJustRegisters) {
  // With no token there is nothing to unlink, so logout only registers, and a token is stored
  // afterwards.
  EXPECT_TRUE(auth_logout(url(), store, fast).value().is_null());
  EXPECT_TRUE(service.requests_to("POST", "/devices/unlink").empty());
  EXPECT_EQ(service.requests_to("POST", "/devices/register").size(), 1u);
  EXPECT_TRUE(stored_token());
}

TEST_F(AccountCommandsTest, LogoutUnlinksForgetsAndRegistersAnew) {
  const std::string old = registered_token();
  EXPECT_TRUE(auth_logout(url(), store, fast).value().is_null());
  const auto unlink = service.requests_to("POST", "/devices/unlink");
  ASSERT_EQ(unlink.size(), 1u);
  // The unlink carries the old token only in its header, and its body is empty.
  EXPECT_EQ(unlink[0].header("X-Device-Token"), old);
  EXPECT_TRUE(unlink[0].body.empty());
  const auto fresh = stored_token();
  ASSERT_TRUE(fresh);
  EXPECT_NE(*fresh, old);
}

TEST_F(AccountCommandsTest, LogoutIgnoresTheUnlinkOutcome) {
  // A 401 or 500 answer to the unlink still lets logout succeed with a new token; `clear_answers`
  // restores the default answers for the next round.
  for (const int status : {401, 500}) {
    registered_token();
    service.set_answer("POST", "/devices/unlink",
                       local_service::LocalService::error_answer(status, "E", "no"));
    const std::string old = *stored_token();
    EXPECT_TRUE(auth_logout(url(), store, fast).value().is_null()) << status;
    EXPECT_NE(stored_token(), old);
    service.clear_answers();
  }
}

TEST_F(AccountCommandsTest, LogoutOfflineLeavesNoToken) {
  store_token("old");
  service.go_offline();
  // The old token is removed even though the new registration fails offline, so status then
  // reports no device.
  EXPECT_EQ(auth_logout(url(), store, fast).error().kind, base::ErrorKind::Network);
  EXPECT_EQ(stored_token(), std::nullopt);
  EXPECT_FALSE(auth_status(store, std::nullopt, "PrintScreen").value()["hasDevice"].get<bool>());

  EXPECT_EQ(auth_logout(url(), store, fast).error().kind, base::ErrorKind::Network)
      << "no token and offline";
  EXPECT_EQ(stored_token(), std::nullopt);
}

TEST_F(AccountCommandsTest, LogoutStopsOnStoreFailures) {
  store_token("old");
  // A failing remove stops logout before registration, and the old token stays stored.
  store.fail_remove("Platform secure storage failure: denied");
  EXPECT_EQ(auth_logout(url(), store, fast).error(),
            base::AppError::storage("Platform secure storage failure: denied"));
  store.fail_remove(std::nullopt);
  EXPECT_EQ(stored_token(), "old");
  EXPECT_TRUE(service.requests_to("POST", "/devices/register").empty());

  store.fail_get("Couldn't access platform secure storage: x");
  EXPECT_EQ(auth_logout(url(), store, fast).error().kind, base::ErrorKind::Storage);
  store.fail_get(std::nullopt);
  // The first logout sent its unlink before the remove failed; the second failed while reading the
  // store and sent nothing.
  EXPECT_EQ(service.requests_to("POST", "/devices/unlink").size(), 1u)
      << "only the first logout got that far";
}

}  // namespace
}  // namespace api
