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
  std::expected<void, std::string> show_notification(
      const std::string& title, const std::string& body,
      std::vector<shell::NotificationAction> actions) override {
    {
      std::lock_guard lock(mutex_);
      actions_ = std::move(actions);
    }
    return show_notification(title, body);
  }
  std::vector<std::string> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }
  // The buttons of the last notification shown with some.
  std::vector<shell::NotificationAction> actions() {
    std::lock_guard lock(mutex_);
    return actions_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> shown_;
  std::vector<shell::NotificationAction> actions_;
  int asked_ = 0;
};

}  // namespace testing_support
