/*
 * Hands the path-based settings functions the application data folder, without using the App
 * handle.
 */
#include "state/app_settings.hpp"

#include "shell/paths.hpp"

namespace state {

Settings load_settings(shell::App&) { return load_settings(shell::app_data_dir()); }

std::optional<std::string> save_settings(shell::App&, const Settings& settings) {
  return save_settings(shell::app_data_dir(), settings);
}

}  // namespace state
