#include "shell/linux/plugins/secret_credentials.hpp"

#include <libsecret/secret.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "base/thread.hpp"

namespace shell::linux_backend {
namespace {

// Items are matched by their attributes alone, so entries written by other tools
// (secret-tool store service zevrik username device-token) are found as well.
const SecretSchema* schema() {
  static const SecretSchema s = {"com.zevrik.desktop.Credential",
                                 SECRET_SCHEMA_DONT_MATCH_NAME,
                                 {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};
  return &s;
}

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using Error = std::unique_ptr<GError, ErrorFree>;

// No reachable or unlocked store means no access; anything else is a failure of the store.
std::string describe(const GError* error) {
  const std::string detail = error->message ? error->message : "unknown error";
  const bool unreachable = error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR ||
                           (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED);
  return unreachable ? credential_text::no_access(detail)
                     : credential_text::platform_failure(detail);
}

// Every libsecret call runs on this one thread's main loop, which never stops: the service
// object and its prompts deliver their signals to the context they were made in, so a call's
// private loop (the sync API) would leave later calls waiting for signals nobody dispatches.
class SecretLoop {
 public:
  static SecretLoop& instance() {
    static SecretLoop* loop = new SecretLoop();  // lives as long as the process
    return *loop;
  }
  void invoke(std::function<void()> work) {
    auto* held = new std::function<void()>(std::move(work));
    g_main_context_invoke_full(
        context_, G_PRIORITY_DEFAULT,
        [](gpointer data) {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        held, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

 private:
  SecretLoop() : context_(g_main_context_new()) {
    std::thread([context = context_] {
      base::name_this_thread("zevrik-secret");
      g_main_context_push_thread_default(context);
      g_main_loop_run(g_main_loop_new(context, FALSE));
    }).detach();
  }
  GMainContext* context_;
};

// One call's outcome, shared by the waiting caller and the loop's callback, which may come
// after the caller has given up.
template <class T>
struct Pending {
  std::mutex mutex;
  std::condition_variable done;
  std::optional<T> result;
  GCancellable* cancellable = g_cancellable_new();

  ~Pending() { g_object_unref(cancellable); }
  void finish(T value) {
    {
      std::lock_guard lock(mutex);
      result = std::move(value);
    }
    done.notify_all();
  }
  // None when the limit passed first; the call is then cancelled.
  std::optional<T> wait(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    if (!done.wait_for(lock, limit, [this] { return result.has_value(); })) {
      g_cancellable_cancel(cancellable);
      return std::nullopt;
    }
    return std::move(result);
  }
};

template <class T>
using Shared = std::shared_ptr<Pending<T>>;

// The callback's hold on the shared outcome, as GLib's user data.
template <class T>
gpointer hold(const Shared<T>& pending) {
  return new Shared<T>(pending);
}
template <class T>
void finish(gpointer data, T value) {
  std::unique_ptr<Shared<T>> held(static_cast<Shared<T>*>(data));
  (*held)->finish(std::move(value));
}

using Lookup = std::expected<std::optional<std::string>, std::string>;
using Stored = std::expected<void, std::string>;
using Removed = std::expected<bool, std::string>;

Lookup read_lookup(SecretValue* value, GError* raw) {
  Error error(raw);
  if (error) return std::unexpected(describe(error.get()));
  if (!value) return std::nullopt;
  std::unique_ptr<SecretValue, decltype(&secret_value_unref)> holder(value, &secret_value_unref);
  gsize length = 0;
  const gchar* data = secret_value_get(value, &length);
  if (!g_utf8_validate(data, static_cast<gssize>(length), nullptr)) {
    return std::unexpected(std::string(credential_text::kBadEncoding));
  }
  return std::string(data, length);
}

}  // namespace

std::expected<std::optional<std::string>, std::string> SecretCredentials::get(
    std::string_view service, std::string_view user) {
  auto pending = std::make_shared<Pending<Lookup>>();
  SecretLoop::instance().invoke([pending, s = std::string(service), u = std::string(user)] {
    secret_password_lookup(
        schema(), pending->cancellable,
        [](GObject*, GAsyncResult* result, gpointer data) {
          GError* raw = nullptr;
          SecretValue* value = secret_password_lookup_binary_finish(result, &raw);
          finish<Lookup>(data, read_lookup(value, raw));
        },
        hold(pending), "service", s.c_str(), "username", u.c_str(), nullptr);
  });
  auto result = pending->wait(limit_);
  if (!result) return std::unexpected(credential_text::no_answer(limit_));
  return std::move(*result);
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
  auto pending = std::make_shared<Pending<Stored>>();
  SecretLoop::instance().invoke([pending, s = std::string(service), u = std::string(user),
                                 text = std::string(secret)] {
    const std::string label = u + "." + s;
    SecretValue* value =
        secret_value_new(text.data(), static_cast<gssize>(text.size()), "text/plain");
    secret_password_store_binary(
        schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value, pending->cancellable,
        [](GObject*, GAsyncResult* result, gpointer data) {
          GError* raw = nullptr;
          secret_password_store_finish(result, &raw);
          Error error(raw);
          finish<Stored>(data, error ? Stored(std::unexpected(describe(error.get()))) : Stored());
        },
        hold(pending), "service", s.c_str(), "username", u.c_str(), nullptr);
    secret_value_unref(value);
  });
  auto result = pending->wait(limit_);
  if (!result) return std::unexpected(credential_text::no_answer(limit_));
  return std::move(*result);
}

std::expected<bool, std::string> SecretCredentials::remove(std::string_view service,
                                                           std::string_view user) {
  auto pending = std::make_shared<Pending<Removed>>();
  SecretLoop::instance().invoke([pending, s = std::string(service), u = std::string(user)] {
    secret_password_clear(
        schema(), pending->cancellable,
        [](GObject*, GAsyncResult* result, gpointer data) {
          GError* raw = nullptr;
          const gboolean removed = secret_password_clear_finish(result, &raw);
          Error error(raw);
          finish<Removed>(data, error ? Removed(std::unexpected(describe(error.get())))
                                      : Removed(removed != FALSE));
        },
        hold(pending), "service", s.c_str(), "username", u.c_str(), nullptr);
  });
  auto result = pending->wait(limit_);
  if (!result) return std::unexpected(credential_text::no_answer(limit_));
  return std::move(*result);
}

}  // namespace shell::linux_backend
