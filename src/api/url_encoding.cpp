/*
 * Percent-encodes text byte by byte for two places in a URL. In query forms a space becomes "+"
 * and "*" stays as it is. In path segments "~" stays as it is. Both write the hex digits in upper
 * case.
 */
#include "api/url_encoding.hpp"

#include <cctype>

namespace api {
namespace {

bool is_ascii_alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

constexpr char kHex[] = "0123456789ABCDEF";

void percent(std::string& out, unsigned char c) {
  out.push_back('%');
  // The high nibble comes first, then the low one: byte 0xC3 gives "%C3" and a slash gives "%2F".
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 0x0F]);
}

void form_component(std::string& out, std::string_view text) {
  for (unsigned char c : text) {
    if (is_ascii_alnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      percent(out, c);
    }
  }
}

}  // namespace

std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    // The ampersand goes only between pairs, so an empty list gives an empty text.
    if (!out.empty()) out.push_back('&');
    form_component(out, name);
    out.push_back('=');
    form_component(out, value);
  }
  return out;
}

std::string encode_path_segment(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (is_ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      percent(out, c);
    }
  }
  return out;
}

}  // namespace api
