#pragma once
// The user's settings record, kept under the key "settings" of the store file settings.json.
// There is no copy in memory: readers load it each time they need a value.
#include <expected>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/kv_store.hpp"
#include "state/choice.hpp"

namespace state {

inline constexpr std::string_view kDefaultApiUrl = "https://api.zevrik.app/api/v1";
inline constexpr std::string_view kDefaultWebUrl = "https://zevrik.app";
inline constexpr std::string_view kSettingsFile = "settings.json";
inline constexpr std::string_view kSettingsKey = "settings";

// What goes to the clipboard after an upload.
enum class AfterUpload { Link, Image, Both };
constexpr ChoiceTexts<3> choice_texts(AfterUpload) {
  return {"AfterUpload", {"link", "image", "both"}};
}

// Which of the image's links is copied.
enum class LinkFormat { Url, Markdown, Bbcode };
constexpr ChoiceTexts<3> choice_texts(LinkFormat) {
  return {"LinkFormat", {"url", "markdown", "bbcode"}};
}

// The format the overlay page encodes.
enum class Quality { Png, Jpg };
constexpr ChoiceTexts<2> choice_texts(Quality) { return {"Quality", {"png", "jpg"}}; }

// The record, described once: each field's name (also its JSON key), type and default, in
// declaration order. The struct, its reader and writer and the page's TypeScript type all come
// from this list; the field types they know are std::string, bool, std::optional<std::string>
// and Choice<E>.
#define ZEVRIK_SETTINGS_FIELDS(FIELD)                           \
  FIELD(hotkey, std::string, "PrintScreen")                     \
  FIELD(afterUpload, Choice<AfterUpload>, AfterUpload::Link)    \
  FIELD(linkFormat, Choice<LinkFormat>, LinkFormat::Url)        \
  FIELD(sound, bool, true)                                      \
  FIELD(quality, Choice<Quality>, Quality::Png)                 \
  FIELD(localCopyDir, std::optional<std::string>, std::nullopt) \
  FIELD(apiUrl, std::string, std::string(kDefaultApiUrl))       \
  FIELD(webUrl, std::string, std::string(kDefaultWebUrl))

struct Settings {
#define ZEVRIK_SETTINGS_MEMBER(name, type, initial) type name = initial;
  ZEVRIK_SETTINGS_FIELDS(ZEVRIK_SETTINGS_MEMBER)
#undef ZEVRIK_SETTINGS_MEMBER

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

// The page's TypeScript declarations of the record (web/src/records.ts holds them verbatim).
std::string settings_typescript();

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
