#pragma once
// Events recorded under a lock, for tests that read them while tasks still emit.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "shell/page_windows.hpp"

namespace testing_support {

class RecordingEvents : public shell::Events {
 public:
  std::expected<void, std::string> emit_app_event(std::string_view event,
                                                  std::string payload) override {
    std::lock_guard lock(mutex_);
    sent_.emplace_back(std::string(event), std::move(payload));
    return {};
  }
  std::size_t count(std::string_view event) {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& e : sent_) n += e.first == event ? 1 : 0;
    return n;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> sent_;
};

}  // namespace testing_support
