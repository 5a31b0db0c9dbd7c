/*
 * Checks a media-type text in one left-to-right scan, where each helper returns the index just
 * past what it accepted. Only a text that passes the whole scan comes back: type and subtype in
 * lower case, the parameters byte for byte.
 */
#include "api/media_type.hpp"

#include <cctype>

namespace api {
namespace {

bool is_ascii_alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_tchar(unsigned char c) {
  if (is_ascii_alnum(c)) return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
      return true;
    default:
      return false;
  }
}

std::size_t token_end(std::string_view s, std::size_t i) {
  while (i < s.size() && is_tchar(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

std::size_t skip_ows(std::string_view s, std::size_t i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return i;
}

// One past the closing quote, or npos when the quoted string is malformed.
std::size_t quoted_end(std::string_view s, std::size_t i) {
  ++i;  // opening quote
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '"') return i + 1;
    // An escape must be followed by a tab or by a byte of 0x20 or more other than 0x7F, the same
    // rule as for plain bytes, so a backslash as the last byte fails.
    if (c == '\\') {
      if (i + 1 >= s.size()) return std::string_view::npos;
      const auto next = static_cast<unsigned char>(s[i + 1]);
      if (!(next == '\t' || (next >= 0x20 && next != 0x7F))) return std::string_view::npos;
      i += 2;
      continue;
    }
    if (!(c == '\t' || (c >= 0x20 && c != 0x7F))) return std::string_view::npos;
    ++i;
  }
  return std::string_view::npos;
}

}  // namespace

std::optional<std::string> normalize_media_type(std::string_view s) {
  const std::size_t type_end = token_end(s, 0);
  // The type needs at least one token byte and a slash right after it; "text" alone fails because
  // type_end equals the size.
  if (type_end == 0 || type_end >= s.size() || s[type_end] != '/') return std::nullopt;
  const std::size_t subtype_end = token_end(s, type_end + 1);
  if (subtype_end == type_end + 1) return std::nullopt;

  std::size_t i = subtype_end;
  while (i < s.size()) {
    i = skip_ows(s, i);
    if (i == s.size()) break;
    if (s[i] != ';') return std::nullopt;
    i = skip_ows(s, i + 1);
    // A doubled or trailing semicolon is skipped, so "a/b;;c=d" and "a/b;" both pass.
    if (i == s.size() || s[i] == ';') continue;  // empty parameter
    const std::size_t name_end = token_end(s, i);
    // The name must be followed at once by "=": "a/b; c =d" fails because the space ends the name.
    if (name_end == i || name_end >= s.size() || s[name_end] != '=') return std::nullopt;
    i = name_end + 1;
    if (i < s.size() && s[i] == '"') {
      i = quoted_end(s, i);
      if (i == std::string_view::npos) return std::nullopt;
    } else {
      const std::size_t value_end = token_end(s, i);
      if (value_end == i) return std::nullopt;
      i = value_end;
    }
  }

  std::string out(s);
  // Only the first subtype_end bytes are lowered: "Text/HTML; Charset=UTF-8" becomes "text/html;
  // Charset=UTF-8".
  for (std::size_t k = 0; k < subtype_end; ++k) {
    out[k] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[k])));
  }
  return out;
}

}  // namespace api
