#pragma once
#include <expected>
#include <string>

#include "shell/app.hpp"

namespace app {

// Puts the program into its running state once the event loop is ready.
std::expected<void, std::string> setup(shell::App& app);

}  // namespace app
