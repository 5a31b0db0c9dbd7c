#pragma once
// JSON texts from pages, parsed so that a key given twice in one object is an error
// instead of silently keeping the last value.
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace shell {

std::expected<nlohmann::json, std::string> parse_json_strict(std::string_view text);

}  // namespace shell
