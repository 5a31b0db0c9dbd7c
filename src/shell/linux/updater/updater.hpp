#pragma once
// The self-updater: reads the release manifest, offers only a newer version, and installs the
// update file over the program's executable once its minisign signature has verified.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/builder.hpp"

namespace shell::linux_backend {

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string pubkey;  // base64 of a minisign public-key file
  std::string current_version;
  std::string target = "linux-x86_64";  // the manifest's `platforms` key for this build
  std::string user_agent;
};

// A release newer than the running version, with the file for this platform.
struct Release {
  std::string version;
  std::string current_version;
  std::optional<std::string> notes;
  std::optional<std::string> date;
  std::string url;
  std::string signature;  // base64 of the minisign signature file
};

// Reads a manifest: `version`, optional `notes` and `pub_date`, and `url` with `signature` from
// `platforms[target]` or else from the top level. A manifest without a signature is refused.
std::expected<Release, std::string> parse_release_manifest(std::string_view json,
                                                           const UpdaterConfig& config);

// Asks the endpoints in order; none when the manifest's version is not newer than the running one.
std::expected<std::optional<Release>, std::string> check_for_update(const UpdaterConfig& config);

// Downloads the release's file, verifies it against the configured key and only then replaces
// executable with it. On any failure executable is left as it was.
std::expected<void, std::string> download_and_install(const UpdaterConfig& config,
                                                      const Release& release,
                                                      const std::filesystem::path& executable);

// Writes bytes beside target, makes the file executable and renames it over target.
std::expected<void, std::string> install_executable(const std::filesystem::path& target,
                                                    std::span<const std::uint8_t> bytes);

// The page's answer to `check`: {version, currentVersion, notes, date}.
nlohmann::ordered_json release_json(const Release& release);

// From the configuration's updater object {"endpoints": [...], "pubkey": "..."}.
std::expected<UpdaterConfig, std::string> updater_config_from_json(const nlohmann::json& updater,
                                                                   std::string current_version);

// The updater plugin with its configuration given here instead of read from the built-in one.
Plugin updater_plugin(UpdaterConfig config);

}  // namespace shell::linux_backend
