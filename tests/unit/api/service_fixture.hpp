#pragma once
// A fresh local service and an empty in-memory credential store for each test.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "api/api_client.hpp"
#include "api/device_token.hpp"
#include "app_error_printer.hpp"
#include "local_service.hpp"
#include "shell/memory_credentials.hpp"

namespace api {

class ServiceTest : public ::testing::Test {
 protected:
  // Short enough that a stalled answer fails quickly, long enough for a loaded CI machine.
  ApiOptions fast{std::chrono::milliseconds(1500)};
  local_service::LocalService service;
  shell::MemoryCredentials store;

  std::string url() const { return service.api_url(); }

  void store_token(const std::string& token) {
    ASSERT_TRUE(store.set(kTokenService, kTokenUser, token));
  }
  std::optional<std::string> stored_token() {
    auto t = store.get(kTokenService, kTokenUser);
    EXPECT_TRUE(t);
    return t ? *t : std::nullopt;
  }
  // A token the service knows, stored as this installation's. The answer comes: the program's
  // own limits, as the short one can run out under Wine on a loaded machine.
  std::string registered_token() {
    auto token = ensure_device_token(url(), store);
    EXPECT_TRUE(token) << (token ? "" : token.error().message);
    service.clear_requests();
    return token ? *token : std::string();
  }
  void answer(const std::string& method, const std::string& path, int status,
              const std::string& body) {
    service.set_answer(method, path,
                       local_service::LocalService::plain_answer(status, body, "application/json"));
  }
};

}  // namespace api
