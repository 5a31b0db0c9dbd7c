/*
 * Retries a notification on the runtime until the service shows it or the attempts run out. One
 * shared Notice is held by each scheduled retry, so its text lives as long as the retries do.
 */
#include "app/notify_when_ready.hpp"

#include <memory>

#include "base/log.hpp"
#include "shell/notifier.hpp"

namespace app {

namespace {

struct Notice {
  shell::App& app;
  std::string title;
  std::string body;
  std::vector<shell::NotificationAction> actions;
  NoticeRetry retry;
};

// left counts the tries still allowed, this one included: with the default 120, the try made at
// left 1 is the last and logs. A count of 0 or less still tries once.
void attempt(const std::shared_ptr<Notice>& notice, int left) {
  shell::Notifier* notifier = notice->app.platform().notifier;
  // With no notifier there is no retry and no log.
  if (notifier == nullptr) return;
  std::string failure = "bildirim servisi yanıt vermiyor";
  if (notifier->service_answers()) {
    auto shown = notifier->show_notification(notice->title, notice->body, notice->actions);
    if (shown) return;
    failure = shown.error();
  }
  if (left <= 1) {
    base::log_warn("bildirim gösterilemedi: " + notice->body + ": " + failure);
    return;
  }
  notice->app.runtime().spawn_after(notice->retry.every,
                                    [notice, left] { attempt(notice, left - 1); });
}

}  // namespace

void notify_when_ready(shell::App& app, std::string title, std::string body,
                       std::vector<shell::NotificationAction> actions, NoticeRetry retry) {
  auto notice =
      std::make_shared<Notice>(app, std::move(title), std::move(body), std::move(actions), retry);
  app.runtime().spawn([notice] { attempt(notice, notice->retry.attempts); });
}

}  // namespace app
