#pragma once
// The program's fixed configuration: identity, the one configured window, the page policy, the
// updater and the default window icon. Built once at start-up, never changed afterwards.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace config {

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;
};

struct SemanticVersion {
  unsigned major = 0;
  unsigned minor = 0;
  unsigned patch = 0;
  auto operator<=>(const SemanticVersion&) const = default;
};

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::vector<std::string> authors;
  std::string description;
  std::string package_name;
};

struct LogicalSize {
  double width = 0;
  double height = 0;
  bool operator==(const LogicalSize&) const = default;
};

struct LogicalPosition {
  double x = 0;
  double y = 0;
  bool operator==(const LogicalPosition&) const = default;
};

// A window the shell creates by itself at start-up.
struct WindowConfig {
  std::string label;
  std::string url;  // relative to the application origin, fragment included
  std::string title;
  LogicalSize inner_size;
  std::optional<LogicalSize> min_inner_size;
  std::optional<LogicalSize> max_inner_size;
  std::optional<LogicalPosition> position;
  bool center = false;
  bool visible = true;
  bool create = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool shadow = true;
  bool focus = true;
  bool focusable = true;
  bool drag_drop = true;
  bool fullscreen = false;
  bool maximized = false;
  bool transparent = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  std::optional<std::string> theme;              // none: follow the system
  std::optional<std::uint32_t> background_rgba;  // none: the shell's default
};

struct WindowIcon {
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> rgba;  // width * height * 4 bytes
};

// Read only when the program is built; kept here so the values live in one place.
struct BuildSettings {
  std::string frontend_dist;  // relative to the configuration's folder
  std::string dev_url;
  std::vector<std::string> icon_files;
};

struct AppConfig {
  Identity identity;
  PackageInfo package;
  std::vector<WindowConfig> windows;  // exactly one: `main`
  std::string content_security_policy;
  nlohmann::json updater;  // {"endpoints": [...], "pubkey": "..."}
  WindowIcon default_window_icon;
  BuildSettings build;
};

// The origin under which pages reach the command channel (ipc://localhost/<command>).
inline constexpr std::string_view kIpcOrigin = "ipc://localhost";

// The label of the configured window.
inline constexpr std::string_view kMainWindowLabel = "main";

AppConfig build_app_config();

}  // namespace config
