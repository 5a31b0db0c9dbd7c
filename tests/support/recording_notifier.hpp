#pragma once
// A notifier that records every notification attempted, "title|body", and can refuse them.
#include <mutex>
#include <string>
#include <vector>

#include "shell/notifier.hpp"

namespace testing_support {

class RecordingNotifier : public shell::Notifier {
 public:
  bool fail = false;
  // The service answers from this call of service_answers on (0: from the first).
  int answers_from = 0;

  bool service_answers() override {
    std::lock_guard lock(mutex_);
    ++asked_;
    return asked_ > answers_from;
  }
  int asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }

  std::expected<void, std::string> show_notification(const std::string& title,
                                                     const std::string& body) override {
    std::lock_guard lock(mutex_);
    shown_.push_back(title + "|" + body);
    if (fail) return std::unexpected(std::string("no notification daemon"));
    return {};
  }
  std::vector<std::string> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> shown_;
  int asked_ = 0;
};

}  // namespace testing_support
