#pragma once
// A wire record described once: its name and, per field, the JSON key and the member holding
// it, in the order the writer puts them. From a description come the strict reader, the JSON
// writer and the page's TypeScript type of the record.
//
// A record type R is described by `constexpr auto describe_record(std::type_identity<R>)`
// beside it (found by argument-dependent lookup), usually made with ZEVRIK_DESCRIBE_RECORD.
// The field types known here are std::string, bool, std::uint32_t, std::uint64_t,
// std::int32_t, float, std::optional of a text, a boolean or a record, std::vector of a
// record, a described record, and a Tag.
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "base/json_tree.hpp"

namespace base::record {

template <class S, class T>
struct Field {
  using Type = T;
  std::string_view key;
  T S::*member;
};

// A member that always holds one text and has no place in the struct: the form's name of a
// record that is one form of a union.
struct Tag {
  using Type = Tag;
  std::string_view key;
  std::string_view text;
};

template <class S, class... Fields>
struct Description {
  std::string_view name;
  std::tuple<Fields...> fields;
};

template <class S, class T>
constexpr Field<S, T> field(std::string_view key, T S::*member) {
  return {key, member};
}
constexpr Tag tag(std::string_view key, std::string_view text) { return {key, text}; }

template <class S, class... Fields>
constexpr Description<S, Fields...> describe(std::string_view name, Fields... fields) {
  return {name, {fields...}};
}

template <class R>
constexpr auto description_of() {
  return describe_record(std::type_identity<R>{});
}

template <class R>
concept Described = requires {
  describe_record(std::type_identity<R>{});
};

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

// Calls f(field) for each field in order.
template <class R, class F>
constexpr void each_field(F&& f) {
  std::apply([&](const auto&... fs) { (f(fs), ...); }, description_of<R>().fields);
}

// ---- Reading ----------------------------------------------------------------------------

// The service's records may also come as an array of their values in field order; records the
// program stores are objects only.
enum class Form { Object, ObjectOrArray };

template <class R>
std::optional<R> read(const json::Node& node, Form form);

template <class T>
bool read_value(const json::Node& v, T& out, Form form) {
  using Kind = json::Node::Kind;
  if constexpr (std::is_same_v<T, std::string>) {
    if (v.kind != Kind::String) return false;
    out = v.text;
    return true;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (v.kind != Kind::Boolean) return false;
    out = v.boolean;
    return true;
  } else if constexpr (std::is_unsigned_v<T>) {
    if (v.kind != Kind::Unsigned || v.unsigned_value > std::numeric_limits<T>::max()) return false;
    out = static_cast<T>(v.unsigned_value);
    return true;
  } else if constexpr (is_optional<T>) {
    if (v.kind == Kind::Null) {
      out.reset();
      return true;
    }
    typename T::value_type value{};
    if (!read_value(v, value, form)) return false;
    out = std::move(value);
    return true;
  } else if constexpr (requires { typename T::value_type; } && !std::is_same_v<T, std::string>) {
    if (v.kind != Kind::Array) return false;
    out.clear();
    for (const auto& item : v.items) {
      typename T::value_type value{};
      if (!read_value(item, value, form)) return false;
      out.push_back(std::move(value));
    }
    return true;
  } else {
    // Signed numbers and floats are only written: the tree keeps no value of them.
    static_assert(Described<T>, "a field type the reader does not know");
    auto value = read<T>(v, form);
    if (value) out = std::move(*value);
    return value.has_value();
  }
}

// Fields are matched by exact key; an unknown key is skipped, a known key given twice or of the
// wrong type refuses the record, and every field whose type is not optional must be present.
// The array form holds the values in field order; optional fields at its end may be left out.
template <class R>
std::optional<R> read(const json::Node& node, Form form) {
  using Kind = json::Node::Kind;
  constexpr std::size_t count = std::tuple_size_v<decltype(description_of<R>().fields)>;
  R out{};
  std::size_t index = 0;
  std::size_t required = 0;  // fields up to the last one that must be given
  bool required_seen = true;
  std::array<bool, count> seen{};
  // Reads the value of field number `at` from v; false when it does not fit.
  auto assign = [&](std::size_t at, const json::Node& v) {
    bool ok = true;
    std::size_t i = 0;
    each_field<R>([&](const auto& f) {
      if (i++ != at) return;
      using T = typename std::remove_cvref_t<decltype(f)>::Type;
      if constexpr (std::is_same_v<T, Tag>) {
        ok = v.kind == Kind::String && v.text == f.text;
      } else {
        ok = read_value(v, out.*(f.member), form);
      }
    });
    return ok;
  };
  each_field<R>([&](const auto& f) {
    using T = typename std::remove_cvref_t<decltype(f)>::Type;
    ++index;
    if constexpr (!is_optional<T>) required = index;
  });
  if (node.kind == Kind::Array && form == Form::ObjectOrArray) {
    if (node.items.size() < required || node.items.size() > count) return std::nullopt;
    for (std::size_t i = 0; i < node.items.size(); ++i) {
      if (!assign(i, node.items[i])) return std::nullopt;
    }
    return out;
  }
  if (node.kind != Kind::Object) return std::nullopt;
  for (const auto& [key, value] : node.members) {
    std::size_t at = 0;
    std::size_t found = count;
    each_field<R>([&](const auto& f) {
      if (f.key == key) found = at;
      ++at;
    });
    if (found == count) continue;
    if (seen[found] || !assign(found, value)) return std::nullopt;
    seen[found] = true;
  }
  std::size_t at = 0;
  each_field<R>([&](const auto& f) {
    using T = typename std::remove_cvref_t<decltype(f)>::Type;
    if (!is_optional<T> && !seen[at]) required_seen = false;
    ++at;
  });
  if (!required_seen) return std::nullopt;
  return out;
}

// Parses a whole text and reads it as R; none on any failure.
template <class R>
std::optional<R> read_text(std::string_view text, Form form) {
  auto tree = json::parse_tree(text);
  if (!tree) return std::nullopt;
  return read<R>(*tree, form);
}

// ---- Writing ----------------------------------------------------------------------------

template <class R>
nlohmann::ordered_json to_json(const R& record);

template <class T>
nlohmann::ordered_json write_value(const T& v) {
  using Json = nlohmann::ordered_json;
  if constexpr (std::is_same_v<T, float>) {
    // Written as the shortest text that reads back as the float, which a double of that text
    // gives too; a value that is not finite has no JSON number.
    if (!std::isfinite(v)) return Json();
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    double shortest = 0;
    std::from_chars(text, end, shortest);
    return shortest;
  } else if constexpr (is_optional<T>) {
    return v ? write_value(*v) : Json();
  } else if constexpr (Described<T>) {
    return to_json(v);
  } else if constexpr (requires { typename T::value_type; } && !std::is_same_v<T, std::string>) {
    Json list = Json::array();
    for (const auto& item : v) list.push_back(write_value(item));
    return list;
  } else {
    return v;
  }
}

// Every field in order, an optional without value as null.
template <class R>
nlohmann::ordered_json to_json(const R& record) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  each_field<R>([&](const auto& f) {
    using T = typename std::remove_cvref_t<decltype(f)>::Type;
    if constexpr (std::is_same_v<T, Tag>) {
      out[std::string(f.key)] = f.text;
    } else {
      out[std::string(f.key)] = write_value(record.*(f.member));
    }
  });
  return out;
}

// Compact text; a text that holds bad UTF-8 is written with replacement characters.
template <class R>
std::string to_text(const R& record) {
  return to_json(record).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// ---- The page's type ----------------------------------------------------------------------

template <class T>
std::string typescript_of() {
  if constexpr (std::is_same_v<T, std::string>) {
    return "string";
  } else if constexpr (std::is_same_v<T, bool>) {
    return "boolean";
  } else if constexpr (std::is_same_v<T, float>) {
    return "number | null";  // see write_value
  } else if constexpr (std::is_arithmetic_v<T>) {
    return "number";
  } else if constexpr (is_optional<T>) {
    return typescript_of<typename T::value_type>() + " | null";
  } else if constexpr (Described<T>) {
    return std::string(description_of<T>().name);
  } else {
    return typescript_of<typename T::value_type>() + "[]";
  }
}

// "export type <name> = {\n  <key>: <type>;\n ...};\n"
template <class R>
std::string typescript() {
  std::string out = "export type " + std::string(description_of<R>().name) + " = {\n";
  each_field<R>([&](const auto& f) {
    using T = typename std::remove_cvref_t<decltype(f)>::Type;
    std::string type;
    if constexpr (std::is_same_v<T, Tag>) {
      type = "'" + std::string(f.text) + "'";
    } else {
      type = typescript_of<T>();
    }
    out += "  " + std::string(f.key) + ": " + type + ";\n";
  });
  return out + "};\n";
}

}  // namespace base::record

// A member per field of a FIELDS(X) list whose entries are X(name, type): the key is the name.
#define ZEVRIK_RECORD_MEMBER(name, type) type name{};
#define ZEVRIK_RECORD_ROW(name, type) , ::base::record::field(#name, &Self::name)
// The description of struct S from the same list, its page type named after S.
#define ZEVRIK_DESCRIBE_RECORD(S, FIELDS)                                \
  constexpr auto describe_record(std::type_identity<S>) {                \
    using Self = S;                                                      \
    return ::base::record::describe<Self>(#S FIELDS(ZEVRIK_RECORD_ROW)); \
  }
