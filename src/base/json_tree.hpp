#pragma once
// A JSON text read into a tree that keeps what nlohmann::json forgets: every member of an
// object in order (a key given twice stays twice) and how a number was written. The record
// readers need both to refuse duplicate fields and integers with a decimal point.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace base::json {

struct Node {
  enum class Kind { Null, Boolean, Unsigned, Negative, Float, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  // Unsigned: the value of an integer written without sign, point or exponent.
  std::uint64_t unsigned_value = 0;
  std::string text;  // String: the decoded text
  std::vector<Node> items;
  std::vector<std::pair<std::string, Node>> members;
};

// Exactly one JSON value with optional white space around it; strings must be valid UTF-8.
std::optional<Node> parse_tree(std::string_view text);

}  // namespace base::json
