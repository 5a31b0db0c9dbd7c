#pragma once
// The credential store on the Windows Credential Manager: one generic credential per service and
// user, named "<user>.<service>", its secret the text in UTF-16LE without a terminator.
#include <string>

#include "shell/credentials.hpp"

namespace shell::win32_backend {

// The credential's target name for a service and user.
std::wstring credential_target(std::string_view service, std::string_view user);

// How a refusal of the Credential Manager reads; ERROR_NOT_FOUND is the caller's to read.
std::string credential_error_text(unsigned long code);

class WinCredentials final : public Credentials {
 public:
  std::expected<std::optional<std::string>, std::string> get(std::string_view service,
                                                             std::string_view user) override;
  std::expected<void, std::string> set(std::string_view service, std::string_view user,
                                       std::string_view secret) override;
  std::expected<bool, std::string> remove(std::string_view service, std::string_view user) override;
};

}  // namespace shell::win32_backend
