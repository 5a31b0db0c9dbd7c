#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace api {

// application/x-www-form-urlencoded as the URL standard writes it: "a=1&b=x+y".
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs);

// Every byte outside RFC 3986's unreserved characters as %XX, so the text stays one segment.
std::string encode_path_segment(std::string_view text);

}  // namespace api
