#pragma once
// Launch at login as an XDG autostart entry: $XDG_CONFIG_HOME/autostart/<name>.desktop, whose
// Exec line starts the program with the login arguments.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "shell/launch_at_login.hpp"

namespace shell::linux_backend {

// $XDG_CONFIG_HOME/autostart, or ~/.config/autostart when that is unset or not absolute.
std::expected<std::filesystem::path, std::string> autostart_dir();

// One argument of an Exec line: quoted when needed (or always), '%' doubled, then escaped for
// the key file.
std::string desktop_exec_argument(std::string_view argument, bool always_quote = false);

// The whole entry for the given program and arguments.
std::string autostart_entry_text(std::string_view name, const std::filesystem::path& executable,
                                 const std::vector<std::string>& args);

class XdgAutostart final : public LaunchAtLogin {
 public:
  using LaunchAtLogin::LaunchAtLogin;

  std::expected<std::filesystem::path, std::string> entry_path() const;
  // An entry that hides itself (Hidden=true) is one the user switched off.
  std::expected<bool, std::string> is_enabled() const override;
  std::expected<void, std::string> enable() const override;
  std::expected<void, std::string> disable() const override;
};

}  // namespace shell::linux_backend
