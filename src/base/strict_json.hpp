#pragma once
// The one JSON reader that outside text goes through: pages, files and service answers.
// nlohmann's parser is safe at any depth, but copying, comparing and writing a value recurse,
// so a value nested deeper than kMaxJsonDepth is refused before anything is built.
#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace base {

// Deeper than anything the program writes or any answer of the service holds.
inline constexpr std::size_t kMaxJsonDepth = 128;

// The text reached for a value nested deeper than kMaxJsonDepth.
std::string too_deep_text();

// Exactly one JSON value (white space around it allowed) fed to `sax`, refused with
// too_deep_text() once more than kMaxJsonDepth arrays and objects are open. Gives the parser's
// error text, or the handler's own refusal as "the value was refused".
std::expected<void, std::string> sax_parse_limited(std::string_view text,
                                                   nlohmann::json_sax<nlohmann::json>& sax);

enum class DuplicateKeys { Refuse, KeepLast };

// A depth-limited parse into a value. With DuplicateKeys::Refuse a key given twice in one object
// is an error ("duplicate field `k`") instead of silently keeping the last value.
std::expected<nlohmann::json, std::string> parse_json_limited(std::string_view text,
                                                              DuplicateKeys duplicates);

// Page arguments and manifests: limited and refusing duplicate keys.
inline std::expected<nlohmann::json, std::string> parse_json_strict(std::string_view text) {
  return parse_json_limited(text, DuplicateKeys::Refuse);
}

}  // namespace base
