#include "shell/paths.hpp"

#include <cstdlib>

namespace shell {

namespace {
constexpr const char* kIdentifier = "com.zevrik.desktop";

std::filesystem::path data_home() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return xdg;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home ? home : "/") / ".local" / "share";
}
}  // namespace

std::filesystem::path app_data_dir() { return data_home() / kIdentifier; }

std::filesystem::path log_dir() { return app_data_dir() / "logs"; }

}  // namespace shell
