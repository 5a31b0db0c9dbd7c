#pragma once
// Launch at login: one entry in the session's list of programs to start (an autostart file, a
// Run value) that starts this program with the login arguments. The backend says where the
// entry lives; the autostart plugin's operations are the same on every platform.
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "shell/builder.hpp"

namespace shell {

class LaunchAtLogin {
 public:
  virtual ~LaunchAtLogin() = default;
  // An entry that the user switched off in the desktop's startup settings counts as off, as it
  // does for the session.
  virtual std::expected<bool, std::string> is_enabled() const = 0;
  virtual std::expected<void, std::string> enable() const = 0;
  // Removing an entry that is not there is no failure.
  virtual std::expected<void, std::string> disable() const = 0;
};

// The backend's entry for this program, made once when the plugin starts; its error is the
// answer of every operation.
using LaunchAtLoginMaker =
    std::function<std::expected<std::unique_ptr<LaunchAtLogin>, std::string>(App&)>;

// "plugin:autostart|is_enabled", "|enable" and "|disable" over the entry.
Plugin launch_at_login_plugin(LaunchAtLoginMaker make);

}  // namespace shell
