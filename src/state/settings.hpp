#pragma once
// The user's settings record, kept under the key "settings" of the store file settings.json.
// There is no copy in memory: readers load it each time they need a value.
#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/kv_store.hpp"

namespace state {

inline constexpr std::string_view kDefaultApiUrl = "https://api.zevrik.app/api/v1";
inline constexpr std::string_view kDefaultWebUrl = "https://zevrik.app";
inline constexpr std::string_view kSettingsFile = "settings.json";
inline constexpr std::string_view kSettingsKey = "settings";

struct Settings {
  std::string hotkey = "PrintScreen";
  std::string afterUpload = "link";
  std::string linkFormat = "url";
  bool sound = true;
  std::string quality = "png";
  std::optional<std::string> localCopyDir;
  std::string apiUrl{kDefaultApiUrl};
  std::string webUrl{kDefaultWebUrl};

  bool operator==(const Settings&) const = default;
};

// The strict reader shared by the store and set_settings: an object whose known members all
// have their field's type; missing members take defaults, unknown ones are skipped. Any
// wrong type gives none (the caller falls back to the whole default record).
std::optional<Settings> read_settings(const nlohmann::json& value);

// The same reader over a JSON text, also refusing a key given twice in any object, which a
// parsed value can no longer show. The error text says what is wrong.
std::expected<Settings, std::string> read_settings_text(std::string_view text);

// Members in declaration order, localCopyDir null when unset.
nlohmann::ordered_json settings_to_json(const Settings& settings);

// The store description of settings.json in the application data folder.
base::StoreOptions settings_store(const std::filesystem::path& data_dir);

// Never fails: an unopenable store, a missing key or an unreadable record give the defaults.
Settings load_settings(const std::filesystem::path& data_dir);

// Replaces the stored record and writes the file now; the store's error text on failure.
// A failed write changes nothing: later loads see the previous record.
std::optional<std::string> save_settings(const std::filesystem::path& data_dir,
                                         const Settings& settings);

// The answer of the get_settings command.
nlohmann::ordered_json get_settings(const std::filesystem::path& data_dir);

}  // namespace state
