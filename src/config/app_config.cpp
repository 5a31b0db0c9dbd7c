/*
 * Assembles the fixed AppConfig: build_app_config fills in the identity, the package data, the
 * single main window from main_window, the page content policy, the updater settings parsed from
 * embedded JSON, the default icon and the build settings. The version text is turned into numbers
 * at compile time by parse_version and parse_number, so the package version is known to be valid
 * before the program runs.
 */
#include "config/app_config.hpp"

#include <optional>
#include <string_view>

#include "config/default_window_icon.hpp"

namespace config {
namespace {

constexpr std::string_view kVersion = "0.1.5";

// The minisign public-key file of our update-signing key, base64-encoded as a whole.
constexpr std::string_view kUpdaterJson = R"({
  "endpoints": ["https://dl.zevrik.app/latest.json"],
  "pubkey": "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNTY3MDAyNzI0Rjg4ODkyQQpSV1FxaVloUGNnSndWdjkzVjI3Z2R3a0hxZnpJUkdWQnpmeFVycVlJcWcxTFp5cm5obnhYcC9DQgo="
})";

constexpr std::optional<unsigned> parse_number(std::string_view text) {
  // At most nine digits keeps the value below 10^9, which fits a 32-bit unsigned, so the loop
  // cannot overflow; an empty part, as in "1..2", is refused.
  if (text.empty() || text.size() > 9) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value;
}

constexpr std::optional<SemanticVersion> parse_version(std::string_view text) {
  auto first = text.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  auto second = text.find('.', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  auto major = parse_number(text.substr(0, first));
  auto minor = parse_number(text.substr(first + 1, second - first - 1));
  auto patch = parse_number(text.substr(second + 1));
  if (!major || !minor || !patch) return std::nullopt;
  return SemanticVersion{*major, *minor, *patch};
}

// Checked while compiling, so building the configuration cannot fail on it.
constexpr auto kSemanticVersion = parse_version(kVersion);
static_assert(kSemanticVersion.has_value());

WindowConfig main_window() {
  WindowConfig w;
  w.label = std::string(kMainWindowLabel);
  w.url = "index.html#main";
  w.title = "zevrik";
  w.inner_size = {760, 540};
  w.min_inner_size = LogicalSize{560, 400};
  w.center = true;
  w.visible = false;
  return w;
}

}  // namespace

AppConfig build_app_config() {
  AppConfig config;
  config.identity = {"zevrik", std::string(kVersion), "com.zevrik.desktop"};
  config.package = {
      "zevrik", *kSemanticVersion, {}, "zevrik ekran görüntüsü uygulaması", "zevrik-desktop"};
  config.windows.push_back(main_window());
  // The command channel's origin is added to connect-src so that pages may reach the ipc commands.
  config.content_security_policy =
      "default-src 'self'; img-src 'self' blob: data: https:; style-src 'self' 'unsafe-inline'; "
      "connect-src 'self' ipc: " +
      std::string(kIpcOrigin);
  // nlohmann's parse throws on malformed text; the input here is a fixed constant, so each call
  // yields the same object.
  config.updater = nlohmann::json::parse(kUpdaterJson);
  config.default_window_icon = {kDefaultWindowIconSize, kDefaultWindowIconSize,
                                kDefaultWindowIconRgba};
  config.build = {"../dist",
                  "http://localhost:1420/",
                  {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                   "icons/icon.icns", "icons/icon.ico"}};
  return config;
}

}  // namespace config
