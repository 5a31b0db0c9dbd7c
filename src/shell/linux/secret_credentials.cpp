/*
 * Reads, writes and deletes one secret per service and username pair in the Secret Service through
 * libsecret's sync calls, matched by the two attributes of one shared schema. Each call runs under
 * a Deadline whose thread cancels it when the limit passes; that case becomes the no-answer text
 * before any other reading of the error. Other errors are split by describe into no access (bus,
 * I/O or a locked store) and store failure. Secrets are UTF-8 text both ways.
 */
#include "shell/linux/secret_credentials.hpp"

#include <libsecret/secret.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace shell {
namespace {

// Items are matched by their attributes alone, so entries written by other tools
// (secret-tool store service zevrik username device-token) are found as well.
const SecretSchema* schema() {
  // Built once on first use; the attribute list ends at the entry with a null name, and the
  // trailing fields stay zero.
  static const SecretSchema s = {
      "com.zevrik.desktop.Credential",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

// Lets each return path free the GError that the libsecret call filled in.
struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using Error = std::unique_ptr<GError, ErrorFree>;

// No reachable or unlocked store means no access; anything else is a failure of the store.
std::string describe(const GError* error) {
  // A GError may carry no message; the fixed text keeps the detail non-empty.
  const std::string detail = error->message ? error->message : "unknown error";
  const bool unreachable =
      error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR ||
      (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED);
  return unreachable ? credential_text::no_access(detail) : credential_text::platform_failure(detail);
}

// Cancels the call it is given to when the limit passes first. The sync calls run a main
// context of their own, so the timer is a thread, not a source on a loop.
class Deadline {
 public:
  explicit Deadline(std::chrono::milliseconds limit)
      : cancellable_(g_cancellable_new()), timer_([this, limit] {
          std::unique_lock lock(mutex_);
          // The predicate ends the wait as soon as the destructor sets done_ and guards against
          // spurious wakeups; only a wait that ran the whole limit cancels.
          if (!wake_.wait_for(lock, limit, [this] { return done_; }))
            g_cancellable_cancel(cancellable_);
        }) {}
  // done_ is set under the lock so the waiting thread cannot miss it, and the join comes before
  // the unref, so the thread never touches a freed cancellable; the thread ends when the call
  // returns, not at the limit.
  ~Deadline() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_one();
    timer_.join();
    g_object_unref(cancellable_);
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

  GCancellable* cancellable() const { return cancellable_; }
  // True only when the timer thread cancelled, that is, when the limit passed before the call
  // returned.
  bool expired() const { return g_cancellable_is_cancelled(cancellable_) != FALSE; }

 private:
  GCancellable* cancellable_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread timer_;  // last: it uses the members above
};

}  // namespace

std::expected<std::optional<std::string>, std::string> SecretCredentials::get(
    std::string_view service, std::string_view user) {
  // libsecret takes NUL-terminated attribute values, hence the copies; the variadic attribute list
  // ends with nullptr.
  const std::string s(service), u(user);
  GError* raw = nullptr;
  const Deadline deadline(limit_);
  SecretValue* value = secret_password_lookup_binary_sync(
      schema(), deadline.cancellable(), &raw, "service", s.c_str(), "username", u.c_str(), nullptr);
  Error error(raw);
  // Checked before describe: a cancelled call fails with an I/O error, which describe would report
  // as no access.
  if (error && deadline.expired()) return std::unexpected(credential_text::no_answer(limit_));
  if (error) return std::unexpected(describe(error.get()));
  // No error and no value means no item matches, which is a success holding nothing.
  if (!value) return std::nullopt;
  std::unique_ptr<SecretValue, decltype(&secret_value_unref)> holder(value, &secret_value_unref);
  gsize length = 0;
  const gchar* data = secret_value_get(value, &length);
  // The secret comes as bytes with a length and is checked as UTF-8 before it becomes the returned
  // string.
  if (!g_utf8_validate(data, static_cast<gssize>(length), nullptr)) {
    return std::unexpected(std::string(credential_text::kBadEncoding));
  }
  return std::string(data, length);
}

std::expected<void, std::string> SecretCredentials::set(std::string_view service,
                                                        std::string_view user,
                                                        std::string_view secret) {
  if (!g_utf8_validate(secret.data(), static_cast<gssize>(secret.size()), nullptr)) {
    return std::unexpected(std::string(credential_text::kBadEncoding));
  }
  // Same bound as the Windows store, so a token behaves alike everywhere.
  if (utf16_size(secret) > credential_text::kSecretLimitBytes) {
    return std::unexpected(credential_text::too_long());
  }
  // For example, user "device-token" and service "zevrik" give the label "device-token.zevrik".
  const std::string s(service), u(user), label = u + "." + s;
  SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
  std::unique_ptr<SecretValue, decltype(&secret_value_unref)> holder(value, &secret_value_unref);
  GError* raw = nullptr;
  const Deadline deadline(limit_);
  const gboolean stored = secret_password_store_binary_sync(
      schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value, deadline.cancellable(), &raw,
      "service", s.c_str(), "username", u.c_str(), nullptr);
  Error error(raw);
  if (!stored && deadline.expired()) return std::unexpected(credential_text::no_answer(limit_));
  if (error) return std::unexpected(describe(error.get()));
  return {};
}

std::expected<bool, std::string> SecretCredentials::remove(std::string_view service,
                                                           std::string_view user) {
  const std::string s(service), u(user);
  GError* raw = nullptr;
  const Deadline deadline(limit_);
  const gboolean removed = secret_password_clear_sync(
      schema(), deadline.cancellable(), &raw, "service", s.c_str(), "username", u.c_str(), nullptr);
  Error error(raw);
  if (error && deadline.expired()) return std::unexpected(credential_text::no_answer(limit_));
  if (error) return std::unexpected(describe(error.get()));
  // True when an item was removed, false when none matched.
  return removed != FALSE;
}

}  // namespace shell
