#pragma once
// The device-code login: the service keeps the pending login, keyed by the device token.
#include <expected>
#include <string_view>

#include <nlohmann/json.hpp>

#include "api/api_client.hpp"
#include "base/app_error.hpp"
#include "shell/credentials.hpp"

namespace api {

// The DeviceAuthStart record, with exactly its four keys.
std::expected<nlohmann::ordered_json, base::AppError> auth_start(std::string_view api_url,
                                                                 shell::Credentials& store,
                                                                 const ApiOptions& options = {});

// The service's answer as it came, written with the keys of every object in ascending order.
std::expected<nlohmann::ordered_json, base::AppError> auth_poll(std::string_view api_url,
                                                                shell::Credentials& store,
                                                                const ApiOptions& options = {});

}  // namespace api
