/*
 * Reads, checks and writes the settings record. read_checked goes through the object's members,
 * looks each key up in kMembers, checks its JSON type and assigns it through that entry's
 * function; unknown keys are skipped, and the first wrong type fails. Each load and save opens the
 * key-value store for settings.json and uses kSettingsKey; load falls back to the defaults at
 * every failure. settings_to_json writes the members in declaration order; save converts that into
 * plain json before storing it.
 */
#include "state/settings.hpp"

#include <algorithm>
#include <iterator>

#include "base/strict_json.hpp"

namespace state {
namespace {

enum class Kind { Text, Boolean, TextOrNull };

bool has_kind(const nlohmann::json& value, Kind kind) {
  switch (kind) {
    case Kind::Text:
      return value.is_string();
    case Kind::Boolean:
      return value.is_boolean();
    case Kind::TextOrNull:
      return value.is_string() || value.is_null();
  }
  // Reached only by a value outside the three enumerators; it keeps every path returning.
  return false;
}

const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::Text:
      return "a string";
    case Kind::Boolean:
      return "a boolean";
    case Kind::TextOrNull:
      return "a string or null";
  }
  return "";
}

using Json = nlohmann::json;

struct Member {
  std::string_view key;
  Kind kind;
  void (*assign)(Settings&, const Json&);
};

// Each assign runs only after has_kind has confirmed the value's type, so its get call matches the
// stored type.
constexpr Member kMembers[] = {
    {"hotkey", Kind::Text, [](Settings& s, const Json& v) { s.hotkey = v.get<std::string>(); }},
    {"afterUpload", Kind::Text,
     [](Settings& s, const Json& v) { s.afterUpload = v.get<std::string>(); }},
    {"linkFormat", Kind::Text,
     [](Settings& s, const Json& v) { s.linkFormat = v.get<std::string>(); }},
    {"sound", Kind::Boolean, [](Settings& s, const Json& v) { s.sound = v.get<bool>(); }},
    {"quality", Kind::Text, [](Settings& s, const Json& v) { s.quality = v.get<std::string>(); }},
    {"localCopyDir", Kind::TextOrNull,
     [](Settings& s, const Json& v) {
       // null clears the folder; a string sets it.
       s.localCopyDir = v.is_null() ? std::nullopt : std::optional(v.get<std::string>());
     }},
    {"apiUrl", Kind::Text, [](Settings& s, const Json& v) { s.apiUrl = v.get<std::string>(); }},
    {"webUrl", Kind::Text, [](Settings& s, const Json& v) { s.webUrl = v.get<std::string>(); }},
};

std::expected<Settings, std::string> read_checked(const nlohmann::json& value) {
  if (!value.is_object()) {
    return std::unexpected(std::string("invalid type: ") + value.type_name() +
                           ", expected a settings object");
  }
  Settings s;
  // A value such as {"sound": "yes"} stops here with "invalid type for `sound`: string, expected a
  // boolean".
  for (const auto& [key, member] : value.items()) {
    const auto* known = std::ranges::find(kMembers, key, &Member::key);
    if (known == std::end(kMembers)) continue;  // not one of ours: skipped
    if (!has_kind(member, known->kind)) {
      return std::unexpected("invalid type for `" + key + "`: " + member.type_name() +
                             ", expected " + kind_name(known->kind));
    }
    known->assign(s, member);
  }
  return s;
}

}  // namespace

// The error text is dropped; callers of this form only need to know whether the record could be
// read.
std::optional<Settings> read_settings(const nlohmann::json& value) {
  auto read = read_checked(value);
  if (!read) return std::nullopt;
  return *read;
}

std::expected<Settings, std::string> read_settings_text(std::string_view text) {
  auto parsed = base::parse_json_strict(text);
  if (!parsed) return std::unexpected(parsed.error());
  return read_checked(*parsed);
}

nlohmann::ordered_json settings_to_json(const Settings& s) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["hotkey"] = s.hotkey;
  out["afterUpload"] = s.afterUpload;
  out["linkFormat"] = s.linkFormat;
  out["sound"] = s.sound;
  out["quality"] = s.quality;
  // An unset folder is written as JSON null, which the reader turns back into an empty optional.
  out["localCopyDir"] = s.localCopyDir ? nlohmann::ordered_json(*s.localCopyDir) : nullptr;
  out["apiUrl"] = s.apiUrl;
  out["webUrl"] = s.webUrl;
  return out;
}

base::StoreOptions settings_store(const std::filesystem::path& data_dir) {
  // An empty folder means the application data folder could not be found; opening fails.
  std::filesystem::path file =
      data_dir.empty() ? std::filesystem::path() : data_dir / kSettingsFile;
  return {std::move(file), std::chrono::milliseconds(100)};
}

Settings load_settings(const std::filesystem::path& data_dir) {
  auto store = base::KvStore::open(settings_store(data_dir));
  // A store that cannot be opened gives the defaults; so does a missing key.
  if (!store) return {};
  auto stored = (*store)->get(kSettingsKey);
  if (!stored) return {};
  // A record with any wrongly typed member is replaced as a whole by the defaults; good members
  // are not kept one by one.
  return read_settings(*stored).value_or(Settings{});
}

std::optional<std::string> save_settings(const std::filesystem::path& data_dir,
                                         const Settings& settings) {
  auto store = base::KvStore::open(settings_store(data_dir));
  // A returned text means failure; nullopt below means the record was stored and written.
  if (!store) return store.error();
  // Plain json sorts the members, so the file holds them in byte order of their keys.
  if (auto saved = (*store)->set_and_save(std::string(kSettingsKey),
                                          nlohmann::json(settings_to_json(settings)));
      !saved) {
    return saved.error();
  }
  return std::nullopt;
}

// Loads again on each call, so the answer shows the stored record, or the defaults when it cannot
// be read.
nlohmann::ordered_json get_settings(const std::filesystem::path& data_dir) {
  return settings_to_json(load_settings(data_dir));
}

}  // namespace state
