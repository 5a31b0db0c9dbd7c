#pragma once
// Launch at login: one entry in the session's list of programs to start (an autostart file, a
// Run value) that starts this program with the login arguments. The backend says where the
// entry lives; the autostart plugin's operations are the same on every platform.
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/builder.hpp"

namespace shell {

class LaunchAtLogin {
 public:
  // The entry's name in the session's list, and the program it starts with its arguments.
  LaunchAtLogin(std::string name, std::filesystem::path executable, std::vector<std::string> args)
      : name_(std::move(name)), executable_(std::move(executable)), args_(std::move(args)) {}
  virtual ~LaunchAtLogin() = default;
  // An entry that the user switched off in the desktop's startup settings counts as off, as it
  // does for the session.
  virtual std::expected<bool, std::string> is_enabled() const = 0;
  virtual std::expected<void, std::string> enable() const = 0;
  // Removing an entry that is not there is no failure.
  virtual std::expected<void, std::string> disable() const = 0;

 protected:
  std::string name_;
  std::filesystem::path executable_;
  std::vector<std::string> args_;
};

// The backend's entry for this program, made once when the plugin starts; its error is the
// answer of every operation.
using LaunchAtLoginMaker =
    std::function<std::expected<std::unique_ptr<LaunchAtLogin>, std::string>(App&)>;

// "plugin:autostart|is_enabled", "|enable" and "|disable" over the entry.
Plugin launch_at_login_plugin(LaunchAtLoginMaker make);

}  // namespace shell
