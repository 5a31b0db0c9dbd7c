#pragma once
// System notifications on libnotify (freedesktop notifications over the session bus).
#include <mutex>

#include "shell/notifier.hpp"

namespace shell::linux_backend {

class LibnotifyNotifier final : public Notifier {
 public:
  explicit LibnotifyNotifier(std::string app_name) : app_name_(std::move(app_name)) {}
  std::expected<void, std::string> show_notification(const std::string& title,
                                                     const std::string& body) override;
  std::expected<void, std::string> show_notification(
      const std::string& title, const std::string& body,
      std::vector<NotificationAction> actions) override;
  bool service_answers() override;

 private:
  std::string app_name_;
  bool initialised();
  bool offers_actions();
  std::mutex mutex_;  // libnotify's shared bus proxy is made lazily, without a lock of its own
};

}  // namespace shell::linux_backend
