#pragma once
// The account commands of the pages: status and unlink of this installation's device.
#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "api/api_client.hpp"
#include "base/app_error.hpp"
#include "base/record.hpp"
#include "shell/credentials.hpp"

namespace api {

// What the account tab shows; hotkeyRegistered is none before the first registration ends.
#define ZEVRIK_AUTH_STATUS_FIELDS(FIELD)       \
  FIELD(hasDevice, bool)                       \
  FIELD(version, std::string)                  \
  FIELD(hotkeyRegistered, std::optional<bool>) \
  FIELD(hotkey, std::string)

struct AuthStatus {
  ZEVRIK_AUTH_STATUS_FIELDS(ZEVRIK_RECORD_MEMBER)
};
ZEVRIK_DESCRIBE_RECORD(AuthStatus, ZEVRIK_AUTH_STATUS_FIELDS)

// {"hasDevice":..,"version":..,"hotkeyRegistered":..,"hotkey":..}, always all four, in order.
nlohmann::ordered_json serialize_auth_status(const AuthStatus& status);

// Does not touch the network: hasDevice says only that a token is stored.
std::expected<nlohmann::ordered_json, base::AppError> auth_status(
    shell::Credentials& store, std::optional<bool> hotkey_registered, std::string hotkey);

// Unlinks the stored token (the outcome is ignored), deletes it and registers a fresh device.
std::expected<nlohmann::ordered_json, base::AppError> auth_logout(std::string_view api_url,
                                                                  shell::Credentials& store,
                                                                  const ApiOptions& options = {});

}  // namespace api
