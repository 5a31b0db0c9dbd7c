#pragma once
// The credential store on the Secret Service (gnome-keyring, KWallet) through libsecret.
#include "shell/credentials.hpp"

namespace shell::linux_backend {

// Every call ends within its time limit; one that the store leaves waiting (a locked
// collection, a prompt that cannot appear) is cancelled and fails as no access.
class SecretCredentials : public Credentials {
 public:
  explicit SecretCredentials(std::chrono::milliseconds limit = kCredentialTimeout)
      : limit_(limit) {}

  std::expected<std::optional<std::string>, std::string> get(std::string_view service,
                                                             std::string_view user) override;
  std::expected<void, std::string> set(std::string_view service, std::string_view user,
                                       std::string_view secret) override;
  std::expected<bool, std::string> remove(std::string_view service, std::string_view user) override;

 private:
  std::chrono::milliseconds limit_;
};

}  // namespace shell::linux_backend
