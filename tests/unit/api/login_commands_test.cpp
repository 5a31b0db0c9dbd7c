/*
 * Tests the device login commands against a local service. auth_start registers the installation
 * on first use and then asks the service to begin a login. auth_poll reports how that login is
 * going. Both commands share the credential store, so registration happens only once. The
 * fixture's service records every request, so the tests check both the replies and what was sent.
 * A decoding failure or a service error body becomes the matching application error.
 */
#include "api/login_commands.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/app_error.hpp"
#include "service_fixture.hpp"

namespace api {
namespace {

using LoginCommandsTest = ServiceTest;

// The first start stores the device token, and the later start and polls reuse it instead of
// registering again.
TEST_F(LoginCommandsTest, StartRegistersFirstThenPollFollowsTheLogin) {
  const auto start = auth_start(url(), store, fast);
  ASSERT_TRUE(start) << start.error().message;
  EXPECT_EQ(service.requests_to("POST", "/devices/register").size(), 1u);
  const auto sent = service.requests_to("POST", "/devices/auth/start");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("X-Device-Token"), stored_token());
  EXPECT_TRUE(sent[0].body.empty());
  EXPECT_TRUE(sent[0].query.empty());
  std::vector<std::string> keys;
  // Keys are collected in iteration order. The expected list is not alphabetical, so this proves
  // the start reply keeps the record's field order.
  for (const auto& [key, value] : start->items()) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"userCode", "verificationUrl", "expiresIn", "interval"}));
  EXPECT_EQ((*start)["userCode"], *service.pending_code());

  // Polled before approval, the service's answer passes through as it is.
  EXPECT_EQ(auth_poll(url(), store, fast).value().dump(), R"({"status":"pending"})");
  ASSERT_TRUE(service.approve("Ayşe", 3));
  // Poll output has sorted keys at every level, nested user object included.
  EXPECT_EQ(auth_poll(url(), store, fast).value().dump(),
            R"({"claimed":3,"status":"approved","user":{"displayName":"Ayşe"}})");

  // A second start opens a new login, and expiring it makes the next poll report expired.
  ASSERT_TRUE(auth_start(url(), store, fast));
  ASSERT_TRUE(service.expire());
  EXPECT_EQ(auth_poll(url(), store, fast).value().dump(), R"({"status":"expired"})");
  // Five commands after the first start still left one registration, so the stored token was
  // reused.
  EXPECT_EQ(service.requests_to("POST", "/devices/register").size(), 1u);
}

// The interval variants are missing, a string, negative and fractional. Each makes the start
// answer fail to decode as a whole, and that is reported as a network error.
TEST_F(LoginCommandsTest, StartAnswerMustBeTheRecord) {
  registered_token();
  const std::string head = R"({"userCode":"AB","verificationUrl":"http://v","expiresIn":600)";
  for (const std::string& interval :
       {std::string(), std::string(R"(,"interval":"5")"), std::string(R"(,"interval":-5)"),
        std::string(R"(,"interval":2.5)")}) {
    answer("POST", "/devices/auth/start", 200, head + interval + "}");
    EXPECT_EQ(auth_start(url(), store, fast).error(),
              base::AppError::network("error decoding response body"))
        << interval;
    service.clear_answers();
  }
  // The unknown member is dropped, and the reply holds only the four described fields in order.
  answer("POST", "/devices/auth/start", 200, head + R"(,"interval":5,"more":{"x":1}})");
  EXPECT_EQ(auth_start(url(), store, fast).value().dump(),
            R"({"userCode":"AB","verificationUrl":"http://v","expiresIn":600,"interval":5})");
}

TEST_F(LoginCommandsTest, PollPassesAnyJsonValueWithSortedKeys) {
  registered_token();
  // The first case shows that sorting reaches nested objects and objects inside arrays while array
  // order stays. The last case shows that a value beyond the signed 64-bit range passes through
  // unchanged.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"z":1,"status":"waiting","a":{"y":true,"b":[{"d":1,"c":2}]}})",
       R"({"a":{"b":[{"c":2,"d":1}],"y":true},"status":"waiting","z":1})"},
      {R"("just text")", R"("just text")"},
      {"null", "null"},
      {"[3,-1,2.5,18446744073709551615]", "[3,-1,2.5,18446744073709551615]"},
  };
  for (const auto& [body, reply] : cases) {
    answer("POST", "/devices/auth/poll", 200, body);
    EXPECT_EQ(auth_poll(url(), store, fast).value().dump(), reply);
    service.clear_answers();
  }
  // An empty body is not JSON, so even the pass-through poll refuses it.
  answer("POST", "/devices/auth/poll", 200, "");
  EXPECT_EQ(auth_poll(url(), store, fast).error(),
            base::AppError::network("error decoding response body"));
  service.clear_answers();
  // An error body becomes an API error whose text is the message followed by the code in
  // parentheses.
  service.set_answer("POST", "/devices/auth/poll",
                     local_service::LocalService::error_answer(404, "NO_LOGIN", "Oturum yok"));
  EXPECT_EQ(auth_poll(url(), store, fast).error(), base::AppError::api("Oturum yok (NO_LOGIN)"));
}

// When registration fails, both commands stop with the registration's error and never reach the
// login endpoints.
TEST_F(LoginCommandsTest, FailedRegistrationSendsNoLoginRequest) {
  service.set_answer("POST", "/devices/register",
                     local_service::LocalService::error_answer(500, "E", "down"));
  EXPECT_EQ(auth_start(url(), store, fast).error(), base::AppError::api("down (E)"));
  EXPECT_EQ(auth_poll(url(), store, fast).error(), base::AppError::api("down (E)"));
  EXPECT_TRUE(service.requests_to("POST", "/devices/auth/start").empty());
  EXPECT_TRUE(service.requests_to("POST", "/devices/auth/poll").empty());
}

}  // namespace
}  // namespace api
