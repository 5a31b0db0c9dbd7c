#pragma once
#include <string>
#include <vector>

#include "shell/app.hpp"

namespace shell::linux_backend {

// Calls the single-instance plugin's callback on the running instance.
void notify_second_instance(App& app, std::vector<std::string> args, std::string cwd);

}  // namespace shell::linux_backend
