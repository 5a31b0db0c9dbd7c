#include "shell/linux/secret_credentials.hpp"

#include <libsecret/secret.h>

#include <memory>

namespace shell {
namespace {

// Items are matched by their attributes alone, so entries written by other tools
// (secret-tool store service zevrik username device-token) are found as well.
const SecretSchema* schema() {
  static const SecretSchema s = {
      "com.zevrik.desktop.Credential",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using Error = std::unique_ptr<GError, ErrorFree>;

// No reachable or unlocked store means no access; anything else is a failure of the store.
std::string describe(const GError* error) {
  const std::string detail = error->message ? error->message : "unknown error";
  const bool unreachable =
      error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR ||
      (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED);
  return unreachable ? credential_text::no_access(detail) : credential_text::platform_failure(detail);
}

}  // namespace

std::expected<std::optional<std::string>, std::string> SecretCredentials::get(
    std::string_view service, std::string_view user) {
  const std::string s(service), u(user);
  GError* raw = nullptr;
  SecretValue* value = secret_password_lookup_binary_sync(schema(), nullptr, &raw, "service",
                                                          s.c_str(), "username", u.c_str(), nullptr);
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
  const std::string s(service), u(user), label = u + "." + s;
  SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
  std::unique_ptr<SecretValue, decltype(&secret_value_unref)> holder(value, &secret_value_unref);
  GError* raw = nullptr;
  secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value,
                                    nullptr, &raw, "service", s.c_str(), "username", u.c_str(),
                                    nullptr);
  Error error(raw);
  if (error) return std::unexpected(describe(error.get()));
  return {};
}

std::expected<bool, std::string> SecretCredentials::remove(std::string_view service,
                                                           std::string_view user) {
  const std::string s(service), u(user);
  GError* raw = nullptr;
  const gboolean removed = secret_password_clear_sync(schema(), nullptr, &raw, "service", s.c_str(),
                                                      "username", u.c_str(), nullptr);
  Error error(raw);
  if (error) return std::unexpected(describe(error.get()));
  return removed != FALSE;
}

}  // namespace shell
