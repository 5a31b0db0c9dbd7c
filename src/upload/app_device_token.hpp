#pragma once
// The device token for the service at api_url, from the program's credential store.

#include <expected>
#include <string>

#include "api/device_token.hpp"
#include "base/app_error.hpp"
#include "shell/app.hpp"

namespace upload {

inline std::expected<std::string, base::AppError> device_token(shell::App& app,
                                                               const std::string& api_url,
                                                               const api::ApiOptions& options) {
  shell::Credentials* store = app.platform().credentials;
  if (store == nullptr) return std::unexpected(base::AppError::storage("no credential store"));
  return api::ensure_device_token(api_url, *store, options);
}

}  // namespace upload
