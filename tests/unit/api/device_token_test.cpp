/*
 * Tests `load_device_token` and `ensure_device_token` against the local service and its in-memory
 * store. The first call registers and stores the token, and later calls return it without a
 * request. Answers that give no string token, and store failures, leave nothing stored.
 * Overlapping first calls share one registration, its result or failure, and its time limit.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/app_version.hpp"
#include "service_fixture.hpp"
#include "shell/memory_credentials.hpp"

namespace api {
namespace {

using DeviceTokenTest = ServiceTest;

TEST_F(DeviceTokenTest, RegistersOnceStoresAndReturnsTheSameToken) {
  EXPECT_EQ(load_device_token(store).value(), std::nullopt);
  auto token = ensure_device_token(url(), store, fast);
  ASSERT_TRUE(token) << token.error().message;
  EXPECT_EQ(service.device_tokens(), std::vector<std::string>{*token});
  EXPECT_EQ(load_device_token(store).value(), *token);

  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_FALSE(r.header("X-Device-Token"));
  EXPECT_EQ(r.header("Content-Type"), "application/json");
  // The body is compared as text, so the order of `appVersion` and `platform` counts.
  EXPECT_EQ(r.body, R"({"appVersion":")" + std::string(base::kAppVersion) +
                        R"(","platform":")" ZEVRIK_TEST_PLATFORM R"("})");

  EXPECT_EQ(ensure_device_token(url(), store, fast).value(), *token);
  // The count stays at one request because the second call found the stored token.
  EXPECT_EQ(service.requests().size(), 1u) << "a stored token is returned without a request";
}

TEST_F(DeviceTokenTest, OfflineKeepsAStoredTokenAndStoresNothingNew) {
  service.go_offline();
  auto failed = ensure_device_token(url(), store, fast);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, base::ErrorKind::Network);
  EXPECT_TRUE(failed.error().message.starts_with("error sending request"))
      << failed.error().message;
  EXPECT_EQ(stored_token(), std::nullopt);

  store_token("kept");
  // A stored token is returned even offline, since no request is needed.
  EXPECT_EQ(ensure_device_token(url(), store, fast).value(), "kept");
}

TEST_F(DeviceTokenTest, RegistrationAnswersThatGiveNoToken) {
  // A 200 answer that has no string `deviceToken` in an object is an API error, unreadable JSON is
  // a decoding error, and an error envelope gives "message (code)"; no case stores anything.
  const std::vector<std::tuple<int, std::string, base::AppError>> cases = {
      {200, R"({"deviceToken":5})", base::AppError::api("deviceToken yok")},
      {200, R"(["deviceToken","x"])", base::AppError::api("deviceToken yok")},
      {200, R"({"token":"x"})", base::AppError::api("deviceToken yok")},
      {200, "not json", base::AppError::network("error decoding response body")},
      {409, R"({"error":{"code":"DUP","message":"Zaten kayıtlı"}})",
       base::AppError::api("Zaten kayıtlı (DUP)")},
  };
  for (const auto& [status, body, error] : cases) {
    answer("POST", "/devices/register", status, body);
    EXPECT_EQ(ensure_device_token(url(), store, fast).error(), error) << body;
    EXPECT_EQ(stored_token(), std::nullopt);
    service.clear_answers();
  }
}

TEST_F(DeviceTokenTest, AcceptsAnEmptyTokenAndTheLastOfTwo) {
  // An empty string is a valid token and is stored as is.
  answer("POST", "/devices/register", 201, R"({"deviceToken":""})");
  EXPECT_EQ(ensure_device_token(url(), store, fast).value(), "");
  EXPECT_EQ(stored_token(), "");
  ASSERT_TRUE(store.remove(kTokenService, kTokenUser));
  service.clear_answers();
  answer("POST", "/devices/register", 200,
         R"({"deviceToken":"first","deviceToken":"second","x":1})");
  // With `deviceToken` given twice, the last value is kept.
  EXPECT_EQ(ensure_device_token(url(), store, fast).value(), "second");
}

TEST_F(DeviceTokenTest, StoreFailuresAreStorageErrors) {
  store.fail_set("Platform secure storage failure: locked");
  EXPECT_EQ(ensure_device_token(url(), store, fast).error(),
            base::AppError::storage("Platform secure storage failure: locked"));
  store.fail_set(std::nullopt);
  EXPECT_EQ(stored_token(), std::nullopt);
  ASSERT_TRUE(ensure_device_token(url(), store, fast));
  // The failed write left no token, so the next call registers again, bringing the count to two.
  EXPECT_EQ(service.requests_to("POST", "/devices/register").size(), 2u)
      << "the lost token is registered again";

  store.fail_get("Couldn't access platform secure storage: no service");
  EXPECT_EQ(ensure_device_token(url(), store, fast).error(),
            base::AppError::storage("Couldn't access platform secure storage: no service"));
  // A failing read stops the call before any request, and the count stays at two.
  EXPECT_EQ(service.requests_to("POST", "/devices/register").size(), 2u);
}

TEST_F(DeviceTokenTest, OverlappingFirstCallsShareOneRegistration) {
  auto slow = local_service::LocalService::plain_answer(200, R"({"deviceToken":"shared"})",
                                                        "application/json");
  slow.delay = std::chrono::milliseconds(300);
  service.set_answer("POST", "/devices/register", slow);
  std::vector<std::expected<std::string, base::AppError>> results(6);
  std::vector<std::thread> threads;
  // The program's own limits: the answer comes, and six threads on a loaded machine may take
  // longer than the short limit to get it.
  for (auto& result : results) {
    // No options are passed here, so each call uses its defaults rather than `fast`.
    threads.emplace_back([&] { result = ensure_device_token(url(), store); });
  }
  for (auto& t : threads) t.join();
  for (const auto& result : results) {
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(*result, "shared");
  }
  // Six callers are answered from one registration, which arrives after a 300 ms delay.
  EXPECT_EQ(service.requests_to("POST", "/devices/register").size(), 1u);
}

TEST_F(DeviceTokenTest, OverlappingCallsShareAFailureToo) {
  auto slow = local_service::LocalService::error_answer(503, "DOWN", "Bakımda");
  slow.delay = std::chrono::milliseconds(300);
  service.set_answer("POST", "/devices/register", slow);
  std::vector<std::expected<std::string, base::AppError>> results(4);
  std::vector<std::thread> threads;
  for (auto& result : results) {
    threads.emplace_back([&] { result = ensure_device_token(url(), store); });
  }
  for (auto& t : threads) t.join();
  for (const auto& result : results)
    EXPECT_EQ(result.error(), base::AppError::api("Bakımda (DOWN)"));
  // All four waiters receive the same 503 envelope error from the one request.
  EXPECT_EQ(service.requests_to("POST", "/devices/register").size(), 1u);
}

// A store whose writes hang far past their limit, as a locked keyring would without one.
class HangingStore : public shell::MemoryCredentials {
 public:
  std::expected<void, std::string> set(std::string_view service, std::string_view user,
                                       std::string_view secret) override {
    // Hangs for 5 s before storing, far longer than the waiter's limit below.
    std::this_thread::sleep_for(std::chrono::milliseconds(5000));
    return shell::MemoryCredentials::set(service, user, secret);
  }
};

TEST_F(DeviceTokenTest, WaitingForARegistrationInFlightEndsWithinItsLimit) {
  HangingStore hanging;
  // Going by the comment below, the waiter is bounded by 1 s + 0.5 s + 1 s = 2.5 s, while the
  // first call's write hangs for 5 s.
  const ApiOptions options{std::chrono::milliseconds(1000), std::chrono::milliseconds(500)};
  std::atomic<bool> first_done{false};
  std::thread first([&] {
    (void)ensure_device_token(url(), hanging, options);
    first_done = true;
  });
  // Polls until the first call's request has reached the service, so the second call finds a
  // registration in flight.
  while (service.requests_to("POST", "/devices/register").empty()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  auto waited = ensure_device_token(url(), hanging, options);
  // Request time-out + store limit + 1 s: the waiter is back while the write still hangs.
  EXPECT_FALSE(first_done);
  first.join();
  ASSERT_FALSE(waited);
  // The waiter gives up with a send error that names the register URL.
  EXPECT_EQ(waited.error(), base::AppError::network("error sending request for url (" + url() +
                                                    "/devices/register)"));
}

}  // namespace
}  // namespace api
