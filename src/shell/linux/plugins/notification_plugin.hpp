#pragma once
// System notifications: freedesktop notifications over the session bus, sent without waiting.
// A notification daemon that hangs (stopped, or busy) would otherwise hold the caller for the
// bus's 25 s call time-out, and the caller may be the event loop.
#include <chrono>
#include <functional>

#include "shell/notifier.hpp"

namespace shell::linux_backend {

class BusNotifier final : public Notifier {
 public:
  using Outcome = std::function<void(std::expected<void, std::string>)>;

  explicit BusNotifier(std::string app_name) : app_name_(std::move(app_name)) {}
  // Sends the notification and returns at once; fails here only without a session bus.
  std::expected<void, std::string> show_notification(const std::string& title,
                                                     const std::string& body) override;
  // With buttons: their clicks come back as the daemon's signals, on the event loop. A daemon
  // without buttons shows the notice alone.
  std::expected<void, std::string> show_notification(
      const std::string& title, const std::string& body,
      std::vector<NotificationAction> actions) override;
  // As show_notification; `outcome` learns the daemon's answer, or the time-out, later, on the
  // main context of the calling thread.
  std::expected<void, std::string> send(const std::string& title, const std::string& body,
                                        Outcome outcome);
  // Asks the daemon for its name, waiting at most the short limit below.
  bool service_answers() override;

  static constexpr std::chrono::milliseconds kAnswerLimit{2000};

 private:
  std::string app_name_;
};

}  // namespace shell::linux_backend
