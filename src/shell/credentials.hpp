#pragma once
// Secrets in the platform's credential store, named by service and user.
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

// The longest a credential-store call may take: a locked store whose unlock prompt cannot
// appear would otherwise hold the caller for ever.
inline constexpr std::chrono::milliseconds kCredentialTimeout{10'000};

// The texts of credential-store failures, as they reach the user.
namespace credential_text {
inline std::string platform_failure(std::string_view detail) {
  return "Platform secure storage failure: " + std::string(detail);
}
inline std::string no_access(std::string_view detail) {
  return "Couldn't access platform secure storage: " + std::string(detail);
}
inline constexpr std::string_view kNoEntry = "No matching entry found in secure storage";
inline constexpr std::string_view kBadEncoding = "Data is not UTF-8 encoded";
inline constexpr std::size_t kSecretLimitBytes = 2560;
inline std::string no_answer(std::chrono::milliseconds limit) {
  return no_access("no answer from the secret store within " + std::to_string(limit.count()) +
                   " ms");
}
inline std::string too_long() {
  return "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars";
}
}  // namespace credential_text

class Credentials {
 public:
  virtual ~Credentials() = default;

  // The stored secret; none when no such entry exists. An error is the store's text.
  virtual std::expected<std::optional<std::string>, std::string> get(std::string_view service,
                                                                     std::string_view user) = 0;
  // Creates or replaces the entry.
  virtual std::expected<void, std::string> set(std::string_view service, std::string_view user,
                                               std::string_view secret) = 0;
  // True when an entry was deleted, false when there was none.
  virtual std::expected<bool, std::string> remove(std::string_view service,
                                                  std::string_view user) = 0;
};

// Bytes of the secret's UTF-16 form, which is what bounds it in the store: code points above
// U+FFFF take four bytes, the others two. Expects valid UTF-8.
inline std::size_t utf16_size(std::string_view utf8) {
  std::size_t bytes = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) == 0x80) continue;
    bytes += c >= 0xF0 ? 4 : 2;
  }
  return bytes;
}

}  // namespace shell
