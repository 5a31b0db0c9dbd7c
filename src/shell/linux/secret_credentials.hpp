#pragma once
// The credential store on the Secret Service (gnome-keyring, KWallet) through libsecret.
#include "shell/credentials.hpp"

namespace shell {

class SecretCredentials : public Credentials {
 public:
  std::expected<std::optional<std::string>, std::string> get(std::string_view service,
                                                             std::string_view user) override;
  std::expected<void, std::string> set(std::string_view service, std::string_view user,
                                       std::string_view secret) override;
  std::expected<bool, std::string> remove(std::string_view service, std::string_view user) override;
};

}  // namespace shell
