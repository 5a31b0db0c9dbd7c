#include "state/settings.hpp"

#include <algorithm>
#include <iterator>

#include "base/strict_json.hpp"

namespace state {
namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// How each field type is read, written and named on the page.
template <typename T>
struct FieldType;

template <>
struct FieldType<std::string> {
  static constexpr const char* expected = "a string";
  static bool read(const Json& v, std::string& out) {
    if (!v.is_string()) return false;
    out = v.get<std::string>();
    return true;
  }
  static OrderedJson write(const std::string& v) { return v; }
  static std::string typescript() { return "string"; }
  static std::string declaration() { return {}; }
};

template <>
struct FieldType<bool> {
  static constexpr const char* expected = "a boolean";
  static bool read(const Json& v, bool& out) {
    if (!v.is_boolean()) return false;
    out = v.get<bool>();
    return true;
  }
  static OrderedJson write(bool v) { return v; }
  static std::string typescript() { return "boolean"; }
  static std::string declaration() { return {}; }
};

template <>
struct FieldType<std::optional<std::string>> {
  static constexpr const char* expected = "a string or null";
  static bool read(const Json& v, std::optional<std::string>& out) {
    if (!v.is_string() && !v.is_null()) return false;
    out = v.is_null() ? std::nullopt : std::optional(v.get<std::string>());
    return true;
  }
  static OrderedJson write(const std::optional<std::string>& v) {
    return v ? OrderedJson(*v) : OrderedJson(nullptr);
  }
  static std::string typescript() { return "string | null"; }
  static std::string declaration() { return {}; }
};

// Stored as its text, known or not.
template <typename E>
struct FieldType<Choice<E>> {
  static constexpr const char* expected = "a string";
  static bool read(const Json& v, Choice<E>& out) {
    if (!v.is_string()) return false;
    out = Choice<E>(v.get<std::string>());
    return true;
  }
  static OrderedJson write(const Choice<E>& v) { return v.text(); }
  // The page may be handed a text outside the known ones, as it was stored.
  static std::string typescript() {
    return std::string(Choice<E>::texts().type_name) + " | string";
  }
  static std::string declaration() {
    std::string out = "export type " + std::string(Choice<E>::texts().type_name) + " =";
    const char* separator = " ";
    for (auto value : Choice<E>::texts().values) {
      out += separator + ("'" + std::string(value) + "'");
      separator = " | ";
    }
    return out + ";\n";
  }
};

struct Field {
  std::string_view key;
  const char* expected;
  bool (*read)(Settings&, const Json&);  // false: the value has the wrong type
  OrderedJson (*write)(const Settings&);
  std::string (*typescript)();
  std::string (*declaration)();
};

template <typename T, T Settings::*Member>
constexpr Field field(std::string_view key) {
  using Type = FieldType<T>;
  return {key,
          Type::expected,
          [](Settings& s, const Json& v) { return Type::read(v, s.*Member); },
          [](const Settings& s) { return Type::write(s.*Member); },
          &Type::typescript,
          &Type::declaration};
}

#define ZEVRIK_SETTINGS_ROW(name, type, initial) field<type, &Settings::name>(#name),
constexpr Field kFields[] = {ZEVRIK_SETTINGS_FIELDS(ZEVRIK_SETTINGS_ROW)};
#undef ZEVRIK_SETTINGS_ROW

std::expected<Settings, std::string> read_checked(const Json& value) {
  if (!value.is_object()) {
    return std::unexpected(std::string("invalid type: ") + value.type_name() +
                           ", expected a settings object");
  }
  Settings s;
  for (const auto& [key, member] : value.items()) {
    const auto* known = std::ranges::find(kFields, key, &Field::key);
    if (known == std::end(kFields)) continue;  // not one of ours: skipped
    if (!known->read(s, member)) {
      return std::unexpected("invalid type for `" + key + "`: " + member.type_name() +
                             ", expected " + known->expected);
    }
  }
  return s;
}

}  // namespace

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
  OrderedJson out = OrderedJson::object();
  for (const auto& f : kFields) out[std::string(f.key)] = f.write(s);
  return out;
}

std::string settings_typescript() {
  std::string declarations;
  std::string record = "export type Settings = {\n";
  for (const auto& f : kFields) {
    declarations += f.declaration();
    record += "  " + std::string(f.key) + ": " + f.typescript() + ";\n";
  }
  return declarations + "\n" + record + "};\n";
}

base::StoreOptions settings_store(const std::filesystem::path& data_dir) {
  // An empty folder means the application data folder could not be found; opening fails.
  std::filesystem::path file =
      data_dir.empty() ? std::filesystem::path() : data_dir / kSettingsFile;
  return {std::move(file), std::chrono::milliseconds(100)};
}

Settings load_settings(const std::filesystem::path& data_dir) {
  auto store = base::KvStore::open(settings_store(data_dir));
  if (!store) return {};
  auto stored = (*store)->get(kSettingsKey);
  if (!stored) return {};
  return read_settings(*stored).value_or(Settings{});
}

std::optional<std::string> save_settings(const std::filesystem::path& data_dir,
                                         const Settings& settings) {
  auto store = base::KvStore::open(settings_store(data_dir));
  if (!store) return store.error();
  // Plain json sorts the members, so the file holds them in byte order of their keys.
  if (auto saved = (*store)->set_and_save(std::string(kSettingsKey),
                                          nlohmann::json(settings_to_json(settings)));
      !saved) {
    return saved.error();
  }
  return std::nullopt;
}

nlohmann::ordered_json get_settings(const std::filesystem::path& data_dir) {
  return settings_to_json(load_settings(data_dir));
}

}  // namespace state
