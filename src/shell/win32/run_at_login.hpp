#pragma once
// Launch at login through the user's Run key (Software\Microsoft\Windows\CurrentVersion\Run
// under HKEY_CURRENT_USER): one value, named after the program, holding its quoted path and
// the login arguments.
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/launch_at_login.hpp"

namespace shell::win32_backend {

// The command line the Run value holds: the program's path always quoted, each argument quoted
// where Windows would split it.
std::wstring run_command_line(const std::filesystem::path& executable,
                              const std::vector<std::string>& args);

class RunAtLogin final : public LaunchAtLogin {
 public:
  using LaunchAtLogin::LaunchAtLogin;

  // A value that the user switched off in the startup settings counts as off.
  std::expected<bool, std::string> is_enabled() const override;
  std::expected<void, std::string> enable() const override;
  std::expected<void, std::string> disable() const override;
};

}  // namespace shell::win32_backend
