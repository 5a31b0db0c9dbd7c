#pragma once
// Samples of the wire records for tests, built from the records' descriptions: every text is
// its field's key, every number 1, every boolean false, every optional none, every list empty
// and every nested record its own sample. A test changes only the fields it is about, so a new
// field needs no test to learn it. The page's tests hold the same samples
// (web/src/testing/samples.ts); a unit test checks that file against samples_typescript().
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/record.hpp"

namespace support {

template <class R>
R sample();

template <class T>
T sample_value(std::string_view key) {
  if constexpr (std::is_same_v<T, std::string>) {
    return std::string(key);
  } else if constexpr (std::is_same_v<T, bool>) {
    return false;
  } else if constexpr (std::is_arithmetic_v<T>) {
    return T{1};
  } else if constexpr (base::record::Described<T>) {
    return sample<T>();
  } else {
    return T{};  // optionals none, lists empty
  }
}

template <class R>
R sample() {
  R out{};
  base::record::each_field<R>([&](const auto& f) {
    using T = typename std::remove_cvref_t<decltype(f)>::Type;
    if constexpr (!std::is_same_v<T, base::record::Tag>) out.*(f.member) = sample_value<T>(f.key);
  });
  return out;
}

// The sample with some fields changed: sample<api::ImageDto>([](auto& d) { d.id = "a"; }).
template <class R, class Change>
R sample(Change&& change) {
  R out = sample<R>();
  std::forward<Change>(change)(out);
  return out;
}

// The changed sample as the wire text a service or a file holds.
template <class R, class Change>
std::string sample_text(Change&& change) {
  return base::record::to_text(sample<R>(std::forward<Change>(change)));
}

// "export const sample<Name> = (over: Partial<Name> = {}): Name => ({ ...members, ...over });"
// for a record's type name and its members: each a JSON value, or a nested record's sample.
inline std::string sample_typescript(
    std::string_view name, const std::vector<std::pair<std::string, std::string>>& members) {
  std::string out = "export const sample" + std::string(name) + " = (over: Partial<" +
                    std::string(name) + "> = {}): " + std::string(name) + " => ({\n";
  for (const auto& [key, value] : members) out += "  " + key + ": " + value + ",\n";
  return out + "  ...over,\n});\n";
}

inline std::string sample_typescript(std::string_view name, const nlohmann::ordered_json& value) {
  std::vector<std::pair<std::string, std::string>> members;
  for (const auto& [key, member] : value.items()) members.emplace_back(key, member.dump());
  return sample_typescript(name, members);
}

template <class R>
std::string sample_typescript() {
  const R record = sample<R>();
  std::vector<std::pair<std::string, std::string>> members;
  base::record::each_field<R>([&](const auto& f) {
    using T = typename std::remove_cvref_t<decltype(f)>::Type;
    std::string value;
    if constexpr (std::is_same_v<T, base::record::Tag>) {
      value = nlohmann::json(f.text).dump();
    } else if constexpr (base::record::Described<T>) {
      value = "sample" + std::string(base::record::description_of<T>().name) + "()";
    } else {
      value = base::record::write_value(record.*(f.member)).dump();
    }
    members.emplace_back(std::string(f.key), value);
  });
  return sample_typescript(base::record::description_of<R>().name, members);
}

}  // namespace support
