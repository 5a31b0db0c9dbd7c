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
};

}  // namespace shell
