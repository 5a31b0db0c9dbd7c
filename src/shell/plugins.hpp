/*
 * Declares the plugins that the backend provides, each made by a factory returning a Plugin. The
 * single-instance plugin takes a callback that gets the App with another launch's arguments and
 * working directory; the autostart plugin takes its login arguments.
 */
#pragma once
// The shell's plugins, provided by the backend.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "shell/builder.hpp"

namespace shell {

using SecondInstanceCallback =
    std::function<void(App&, std::vector<std::string> args, std::string cwd)>;

Plugin single_instance_plugin(SecondInstanceCallback callback);
Plugin log_plugin(std::string file_stem);
Plugin global_shortcut_plugin();
Plugin clipboard_plugin();
Plugin notification_plugin();
Plugin updater_plugin();
Plugin store_plugin();
Plugin dialog_plugin();
Plugin opener_plugin();
Plugin process_plugin();
Plugin fs_plugin();
Plugin autostart_plugin(std::vector<std::string> login_args);

}  // namespace shell
