#pragma once
// Known folders. Linux has no roaming/local split: both are $XDG_DATA_HOME/<identifier>.
#include <filesystem>
#include <optional>

namespace shell {

// $XDG_DATA_HOME/com.zevrik.desktop (default ~/.local/share/com.zevrik.desktop).
std::filesystem::path app_data_dir();
// app_data_dir()/logs
std::filesystem::path log_dir();
// The user's Desktop folder, when it can be found.
std::optional<std::filesystem::path> desktop_dir();

}  // namespace shell

namespace shell {

enum class KnownFolder { Home, Desktop, Pictures, Documents, Downloads };

// A user folder, when it can be found.
std::optional<std::filesystem::path> known_folder(KnownFolder folder);

}  // namespace shell
