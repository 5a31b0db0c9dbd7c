#pragma once
// The settings record, reached through the application handle.
#include <optional>
#include <string>

#include "shell/app.hpp"
#include "state/settings.hpp"

namespace state {

Settings load_settings(shell::App& app);
std::optional<std::string> save_settings(shell::App& app, const Settings& settings);

}  // namespace state
