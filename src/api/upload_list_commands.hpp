#pragma once
// The recent-uploads tab's commands: one page of this device's uploads, and delete.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "api/api_client.hpp"
#include "base/app_error.hpp"
#include "shell/credentials.hpp"

namespace api {

inline constexpr std::string_view kPageSize = "50";

// {"items":[ImageDto...],"nextCursor":text or null}
std::expected<nlohmann::ordered_json, base::AppError> recent_uploads(
    std::string_view api_url, shell::Credentials& store, const std::optional<std::string>& cursor,
    const ApiOptions& options = {});

// JSON null once the service has accepted the delete.
std::expected<nlohmann::ordered_json, base::AppError> delete_upload(std::string_view api_url,
                                                                    shell::Credentials& store,
                                                                    std::string_view id,
                                                                    const ApiOptions& options = {});

}  // namespace api
