// The login's polls against a service that answers them slowly: one poll goes out however many
// the pages ask for, it holds none of the threads that uploads need, and its answer, when it
// comes after a logout, no longer links the unlinked device.
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>

#include "api/login_commands.hpp"
#include "api/login_polls.hpp"
#include "app/commands.hpp"
#include "upload_fixture.hpp"

namespace {

using namespace std::chrono_literals;
using upload_test::bytes_of;

class LoginPolls : public upload_test::UploadTest {
 protected:
  void SetUp() override {
    UploadTest::SetUp();
    app.register_state(std::make_shared<api::LoginPolls>());
    register_device();
  }
  // Lets every held poll answer, so the runtime can stop.
  void TearDown() override { service.set_poll_delay(0ms); }

  // Dispatches a call as the bridge does; its answer lands under the tag.
  void dispatch(const std::string& tag, const std::string& name,
                std::variant<nlohmann::json, shell::RawBody> argument = nlohmann::json::object()) {
    shell::CommandCall call(name, std::move(argument), "main", [this, tag](shell::Reply r) {
      {
        std::lock_guard lock(mutex_);
        answers_[tag] = std::move(r);
      }
      answered_.notify_all();
    });
    ASSERT_TRUE(app::dispatch_command(app, call));
  }
  std::optional<shell::Reply> answer(const std::string& tag, std::chrono::seconds limit = 30s) {
    std::unique_lock lock(mutex_);
    answered_.wait_for(lock, limit, [&] { return answers_.contains(tag); });
    if (!answers_.contains(tag)) return std::nullopt;
    return answers_.at(tag);
  }
  bool answered(const std::string& tag) {
    std::lock_guard lock(mutex_);
    return answers_.contains(tag);
  }
  void wait_until_held(int polls) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (service.polls_held() < polls && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
    }
    ASSERT_GE(service.polls_held(), polls);
  }

 private:
  std::mutex mutex_;
  std::condition_variable answered_;
  std::map<std::string, shell::Reply> answers_;
};

TEST_F(LoginPolls, ASlowServiceHoldsOnePollAndNoThreadAnUploadNeeds) {
  service.set_poll_delay(10min);
  // More polls than the runtime has threads, as overlapping timers or several pages ask.
  for (int i = 0; i < 12; ++i) dispatch("poll " + std::to_string(i), "auth_poll");
  wait_until_held(1);

  dispatch("upload", "upload_bytes", shell::RawBody{bytes_of("IMG"), {}});
  auto uploaded = answer("upload");
  ASSERT_TRUE(uploaded) << "the upload waited behind the polls";
  EXPECT_EQ(nlohmann::json::parse(uploaded->json)["queued"], false) << uploaded->json;
  EXPECT_FALSE(answered("poll 0"));
  EXPECT_EQ(service.requests_to("POST", "/devices/auth/poll").size(), 1U);

  service.set_poll_delay(0ms);
  for (int i = 0; i < 12; ++i) {
    auto polled = answer("poll " + std::to_string(i));
    ASSERT_TRUE(polled);
    EXPECT_EQ(polled->json, R"({"status":"none"})");
  }
  EXPECT_EQ(service.requests_to("POST", "/devices/auth/poll").size(), 1U);
}

TEST_F(LoginPolls, APollThatAnswersAfterALogoutLinksNothing) {
  ASSERT_TRUE(api::auth_start(service.api_url(), credentials, fast));
  ASSERT_TRUE(service.approve("Ayşe", 2));
  service.set_poll_delay(10min);
  dispatch("late poll", "auth_poll");
  wait_until_held(1);  // its answer, "approved", is made and waits

  dispatch("logout", "auth_logout");
  auto logged_out = answer("logout");
  ASSERT_TRUE(logged_out);
  EXPECT_EQ(logged_out->json, "null");

  service.set_poll_delay(0ms);
  auto late = answer("late poll");
  ASSERT_TRUE(late);
  EXPECT_EQ(late->json, "null");
  // The new device's own login is polled as ever.
  dispatch("next poll", "auth_poll");
  auto next = answer("next poll");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->json, R"({"status":"none"})");
}

}  // namespace
