#pragma once
#include <expected>
#include <string>
#include <vector>

#include "shell/app.hpp"

namespace shell::linux_backend {

// Calls the single-instance plugin's callback on the running instance.
void notify_second_instance(App& app, std::vector<std::string> args, std::string cwd);

// Without a session bus GApplication cannot see a running instance; a lock file in
// $XDG_RUNTIME_DIR (the data folder when it is unset) stands in. True when this process now
// holds it, until it ends; false when another process does.
std::expected<bool, std::string> hold_instance_lock(const std::string& identifier);

}  // namespace shell::linux_backend
