#pragma once
// A notification that must be seen although it comes at start-up, when the session's
// notification daemon may not be running yet (both are started at login).
#include <chrono>
#include <string>
#include <vector>

#include "shell/app.hpp"
#include "shell/notifier.hpp"

namespace app {

struct NoticeRetry {
  std::chrono::milliseconds every{500};
  int attempts = 120;  // a minute at the pace above
};

// Shows the notification off the event loop, once the notification service answers; until then,
// and while showing fails, it tries again at the given pace. Gives up with a warning in the log.
void notify_when_ready(shell::App& app, std::string title, std::string body,
                       std::vector<shell::NotificationAction> actions = {}, NoticeRetry retry = {});

}  // namespace app
