/*
 * Runs at most one login poll at a time: later callers queue their replies behind the running poll
 * and all receive its answer, which becomes null when a logout bumped the generation meanwhile.
 */
#include "api/login_polls.hpp"

#include <utility>

namespace api {

void LoginPolls::poll(const std::function<Answer()>& poll, Reply reply) {
  std::uint64_t started_in = 0;
  {
    std::lock_guard lock(mutex_);
    waiting_.push_back(std::move(reply));
    if (running_) return;
    running_ = true;
    started_in = generation_;
  }
  Answer answer = poll();
  std::vector<Reply> replies;
  {
    std::lock_guard lock(mutex_);
    if (generation_ != started_in) answer = nlohmann::ordered_json();
    replies = std::exchange(waiting_, {});
    running_ = false;
  }
  for (const auto& r : replies) r(answer);
}

void LoginPolls::forget() {
  std::lock_guard lock(mutex_);
  ++generation_;
}

}  // namespace api
