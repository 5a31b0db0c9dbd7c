/*
 * Keeps the device token in the credential store under kTokenService and kTokenUser. A token is
 * obtained by POSTing registration_body to /devices/register. ensure_device_token reads the store
 * first and registers only when nothing is stored. g_inflight, guarded by g_inflight_mutex, lets
 * overlapping callers in the process wait for one registration and share its result. Store
 * failures become storage errors; HTTP failures come back as send_request and check_response
 * produce them.
 */
#include "api/device_token.hpp"

#include <chrono>
#include <future>
#include <mutex>

namespace api {
namespace {

using TokenResult = std::expected<std::string, base::AppError>;

constexpr std::string_view kRegisterPath = "/devices/register";

std::expected<std::string, base::AppError> register_device(std::string_view api_url,
                                                           const ApiOptions& options) {
  const ApiClient client = new_api_client(api_url, options);
  base::HttpRequest request = api_request(client, "POST", kRegisterPath);
  request.headers.push_back({"Content-Type", "application/json"});
  request.body = registration_body();
  auto sent = send_request(client, request);
  if (!sent) return std::unexpected(sent.error());
  auto checked = check_response(std::move(*sent));
  if (!checked) return std::unexpected(checked.error());
  auto value = read_json_body(*checked);
  if (!value) return std::unexpected(value.error());
  // A body that is not an object, or lacks a string deviceToken, gives the same API error.
  if (!value->is_object()) return std::unexpected(base::AppError::api("deviceToken yok"));
  const auto it = value->find("deviceToken");
  if (it == value->end() || !it->is_string())
    return std::unexpected(base::AppError::api("deviceToken yok"));
  // The token is returned as the service sent it; an empty string is accepted.
  return it->get<std::string>();
}

TokenResult register_and_store(std::string_view api_url, shell::Credentials& store,
                               const ApiOptions& options) {
  auto token = register_device(api_url, options);
  if (!token) return token;
  // The token is stored before it is returned, so later calls find it. A failed store makes the
  // whole call fail, even though the service has already registered the device.
  auto stored = store.set(kTokenService, kTokenUser, *token);
  if (!stored) return std::unexpected(base::AppError::storage(stored.error()));
  return token;
}

// The registration in flight, if any: later callers wait for its outcome. One for the whole
// process, since every store object stands for the same platform store.
std::mutex g_inflight_mutex;
std::optional<std::shared_future<TokenResult>> g_inflight;

}  // namespace

std::string registration_body() {
  // nlohmann::json keeps keys sorted, which is why appVersion comes before platform in the dump.
  nlohmann::json body = {{"appVersion", kAppVersion}, {"platform", kPlatform}};
  return body.dump();
}

std::expected<std::optional<std::string>, base::AppError> load_device_token(
    shell::Credentials& store) {
  auto token = store.get(kTokenService, kTokenUser);
  if (!token) return std::unexpected(base::AppError::storage(token.error()));
  return std::move(*token);
}

std::expected<void, base::AppError> delete_device_token(shell::Credentials& store) {
  auto removed = store.remove(kTokenService, kTokenUser);
  if (!removed) return std::unexpected(base::AppError::storage(removed.error()));
  return {};
}

std::expected<std::string, base::AppError> ensure_device_token(std::string_view api_url,
                                                               shell::Credentials& store,
                                                               const ApiOptions& options) {
  auto stored = load_device_token(store);
  if (!stored) return std::unexpected(stored.error());
  // Any stored entry wins, including an empty string, so no registration is sent.
  if (*stored) return std::move(**stored);

  std::promise<TokenResult> promise;
  {
    std::unique_lock lock(g_inflight_mutex);
    if (g_inflight) {
      // The shared_future is copied under the lock and the lock is released before waiting. The
      // registering caller needs that lock to publish its result, so waiting while holding it
      // would deadlock.
      auto pending = *g_inflight;
      lock.unlock();
      // No longer than a registration may take: its request, then storing the token.
      const auto limit = options.timeout + options.credential_timeout + std::chrono::seconds(1);
      // With the default 60 s request timeout the limit is 61 s plus the credential timeout. On
      // expiry the waiter gets a Send network error naming the register URL, which
      // is_transient_failure treats as transient.
      if (pending.wait_for(limit) == std::future_status::timeout) {
        return std::unexpected(network_error(
            {base::HttpErrorKind::Send,
             api_request(new_api_client(api_url, options), "POST", kRegisterPath).url}));
      }
      // Every waiter receives a copy of the same result, whether success or error.
      return pending.get();
    }
    // Read again under the lock: a registration may have stored its token and finished
    // between the first read and here.
    auto again = load_device_token(store);
    if (!again) return std::unexpected(again.error());
    if (*again) return std::move(**again);
    // The future is published under the same lock as the re-read, so only one caller goes on to
    // register.
    g_inflight = promise.get_future().share();
  }
  // The registration runs without the lock held, so waiters block on the future rather than on the
  // mutex.
  TokenResult result = register_and_store(api_url, store, options);
  {
    std::lock_guard lock(g_inflight_mutex);
    // The value is set and g_inflight cleared under one lock. A newcomer therefore either finds a
    // future that is already ready, or finds none and reads the store, where the token now is.
    promise.set_value(result);
    g_inflight.reset();
  }
  return result;
}

}  // namespace api
