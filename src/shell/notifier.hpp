#pragma once
// System notifications. May be called from any thread.
#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace shell {

// A button of a notification. The id "default" is the click on the notification itself.
struct NotificationAction {
  std::string id;
  std::string label;
  std::function<void()> invoked;  // called on the event-loop thread
};

class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual std::expected<void, std::string> show_notification(const std::string& title,
                                                             const std::string& body) = 0;
  // With its buttons where the service offers buttons; elsewhere the same notice without them.
  virtual std::expected<void, std::string> show_notification(
      const std::string& title, const std::string& body,
      std::vector<NotificationAction> /*actions*/) {
    return show_notification(title, body);
  }
  // Whether the session's notification service answers now; asking may start it, as the
  // session's bus does on demand.
  virtual bool service_answers() { return true; }
};

}  // namespace shell
