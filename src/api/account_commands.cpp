/*
 * Backs the account commands of the pages. auth_status answers from the credential store alone,
 * while auth_logout asks the service to unlink the stored token, deletes it and registers a new
 * device. Both read the token through load_device_token and pass a storage failure back unchanged.
 */
#include "api/account_commands.hpp"

#include <nlohmann/json.hpp>

#include "api/device_token.hpp"
#include "base/app_error.hpp"

namespace api {

nlohmann::ordered_json serialize_auth_status(const AuthStatus& status) {
  return base::record::to_json(status);
}

std::expected<nlohmann::ordered_json, base::AppError> auth_status(
    shell::Credentials& store, std::optional<bool> hotkey_registered, std::string hotkey) {
  auto token = load_device_token(store);
  if (!token) return std::unexpected(token.error());
  AuthStatus status;
  // An engaged optional counts as a device even when the stored token is an empty string.
  status.hasDevice = token->has_value();
  status.version = std::string(kAppVersion);
  status.hotkeyRegistered = hotkey_registered;
  status.hotkey = std::move(hotkey);
  return serialize_auth_status(status);
}

std::expected<nlohmann::ordered_json, base::AppError> auth_logout(std::string_view api_url,
                                                                  shell::Credentials& store,
                                                                  const ApiOptions& options) {
  auto token = load_device_token(store);
  if (!token) return std::unexpected(token.error());
  if (*token) {
    const ApiClient client = new_api_client(api_url, options);
    const auto request =
        add_device_token_header(api_request(client, "POST", "/devices/unlink"), **token);
    // Whatever the service says, the device is forgotten here.
    if (auto sent = send_request(client, request)) (void)check_response(std::move(*sent));
  }
  if (auto deleted = delete_device_token(store); !deleted) return std::unexpected(deleted.error());
  // After logout a new device is registered at once, so the installation keeps a token. If that
  // registration fails, the error comes back although the old token is already deleted.
  auto fresh = ensure_device_token(api_url, store, options);
  if (!fresh) return std::unexpected(fresh.error());
  // Success is JSON null; the caller gets no payload.
  return nlohmann::ordered_json();
}

}  // namespace api
