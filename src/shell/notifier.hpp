#pragma once
// System notifications. May be called from any thread.
#include <expected>
#include <string>

namespace shell {

class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual std::expected<void, std::string> show_notification(const std::string& title,
                                                             const std::string& body) = 0;
  // Whether the session's notification service answers now; asking may start it, as the
  // session's bus does on demand.
  virtual bool service_answers() { return true; }
};

}  // namespace shell
