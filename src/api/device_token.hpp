#pragma once
// The device token: kept in the credential store, obtained by registering this installation.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "api/api_client.hpp"
#include "base/app_error.hpp"
#include "shell/credentials.hpp"

namespace api {

inline constexpr std::string_view kTokenService = "zevrik";
inline constexpr std::string_view kTokenUser = "device-token";
inline constexpr std::string_view kAppVersion = "0.1.5";
#ifdef _WIN32
inline constexpr std::string_view kPlatform = "windows";
#else
inline constexpr std::string_view kPlatform = "linux";
#endif

// {"appVersion":"0.1.5","platform":"linux"}: compact, keys in ascending order.
std::string registration_body();

// The stored token exactly as stored, or none when there is no entry.
std::expected<std::optional<std::string>, base::AppError> load_device_token(
    shell::Credentials& store);

// Deletes the stored token; a missing entry is fine.
std::expected<void, base::AppError> delete_device_token(shell::Credentials& store);

// The stored token, or a newly registered and stored one. Overlapping calls while none is
// stored send one registration and all get its outcome.
std::expected<std::string, base::AppError> ensure_device_token(std::string_view api_url,
                                                               shell::Credentials& store,
                                                               const ApiOptions& options = {});

}  // namespace api
