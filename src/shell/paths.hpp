#pragma once
// Known folders. The program's data and logs go below the platform's folders for them, joined
// with the identifier: on Windows %APPDATA% and %LOCALAPPDATA%; Linux has no roaming/local
// split, so both are $XDG_DATA_HOME there.
#include <filesystem>
#include <optional>

namespace shell {

// $XDG_DATA_HOME/com.zevrik.desktop when XDG_DATA_HOME is an absolute path (the tests' way on
// every platform), else the platform's roaming data folder, else ~/.local/share/...; never
// relative and never the root of a Windows drive.
std::filesystem::path app_data_dir();
// The same choice from the platform's local data folder, then /logs.
std::filesystem::path log_dir();
// The user's Desktop folder, when it can be found.
std::optional<std::filesystem::path> desktop_dir();

}  // namespace shell

namespace shell {

// RoamingData and LocalData are the platform's own folders for a program's data (Windows:
// FOLDERID_RoamingAppData, FOLDERID_LocalAppData), before the identifier is joined; Linux has
// none (nullopt), its XDG variables decide.
enum class KnownFolder { Home, Desktop, Pictures, Documents, Downloads, RoamingData, LocalData };

// A user folder, when it can be found. The backend's.
std::optional<std::filesystem::path> known_folder(KnownFolder folder);

}  // namespace shell
