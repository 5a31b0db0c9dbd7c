#include "shell/paths.hpp"

#include <cstdlib>

#include "base/utf8_path.hpp"

namespace shell {

namespace {
constexpr const char* kIdentifier = "com.zevrik.desktop";

std::filesystem::path data_home(KnownFolder platform_folder) {
  if (const char* xdg = std::getenv("XDG_DATA_HOME")) {
    if (auto path = base::path_from_utf8(xdg); path.is_absolute()) return path;
  }
  if (auto folder = known_folder(platform_folder); folder && folder->is_absolute()) return *folder;
  // "/" is the file system's root on POSIX; on Windows it is the current drive's root (and
  // Wine hands a Unix HOME through), where no program's data belongs: the temporary folder is
  // the user's own there.
  const std::filesystem::path root("/");
  const bool posix_root = root.is_absolute();
  if (const char* home = std::getenv("HOME")) {
    if (auto path = base::path_from_utf8(home); posix_root || path.is_absolute()) {
      return path / ".local" / "share";
    }
  }
  if (posix_root) return root / ".local" / "share";
  std::error_code ec;
  return std::filesystem::temp_directory_path(ec) / ".local" / "share";
}
}  // namespace

std::filesystem::path app_data_dir() { return data_home(KnownFolder::RoamingData) / kIdentifier; }

std::filesystem::path log_dir() { return data_home(KnownFolder::LocalData) / kIdentifier / "logs"; }

}  // namespace shell
