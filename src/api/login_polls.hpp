#pragma once
// The login's polls: one at a time, and none that outlives a logout. A poll waits on the
// service, which may take long to answer; polls that overlapped each held a thread, and one
// that answered "approved" after a logout linked a device that was gone.
#include <expected>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

#include "base/app_error.hpp"

namespace api {

class LoginPolls {
 public:
  using Answer = std::expected<nlohmann::ordered_json, base::AppError>;
  using Reply = std::function<void(const Answer&)>;

  // Runs `poll` on this thread and hands its answer to `reply`; while a poll runs already,
  // `reply` waits for that one's answer instead, and nothing more is sent. An answer that
  // comes after a logout began speaks of the device the logout unlinked: it is handed over
  // as null, which says nothing about the login.
  void poll(const std::function<Answer()>& poll, Reply reply);

  // Held for the whole of a logout; polls of before or during it are answered null.
  class Logout {
   public:
    explicit Logout(LoginPolls& polls) : polls_(polls) { polls_.forget(); }
    ~Logout() { polls_.forget(); }
    Logout(const Logout&) = delete;
    Logout& operator=(const Logout&) = delete;

   private:
    LoginPolls& polls_;
  };

 private:
  void forget();

  std::mutex mutex_;
  bool running_ = false;
  std::uint64_t generation_ = 0;
  std::vector<Reply> waiting_;
};

}  // namespace api
