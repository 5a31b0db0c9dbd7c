/*
 * Holds the texts of HttpError, the check on header-value bytes and a lossy UTF-8 repair.
 * utf8_lossy copies well-formed sequences and writes U+FFFD for each ill-formed part.
 */
#include "base/http.hpp"

namespace base {

std::string HttpError::text() const {
  std::string base;
  switch (kind) {
    case HttpErrorKind::Builder:
      base = "builder error";
      break;
    case HttpErrorKind::Send:
      base = "error sending request";
      break;
    case HttpErrorKind::Redirect:
      base = "error following redirect";
      break;
    case HttpErrorKind::Decode:
      // Decode returns at once, so its text never names the URL, even when one is set.
      return "error decoding response body";
    case HttpErrorKind::OtherOrigin:
      base = "redirect to another address refused";
      break;
  }
  if (url.empty()) return base;
  return base + " for url (" + url + ")";
}

bool is_valid_header_value(std::string_view value) {
  for (unsigned char c : value) {
    if (c == 0x09) continue;
    // Bytes 0x80 to 0xFF pass, so UTF-8 header values are accepted.
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    std::size_t need = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    // C0, C1 and F5 to FF can never start a sequence; they and stray continuation bytes fall to
    // the final branch.
    if (c >= 0xC2 && c <= 0xDF) {
      need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2;
      // A second byte of at least A0 after E0 rules out overlong forms; the limit of 9F after ED
      // excludes surrogates.
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3;
      // After F0 the second byte must be at least 90 (not overlong); after F4 at most 8F, which
      // keeps the result at or below U+10FFFF.
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    // One replacement for the longest prefix of a valid sequence (the maximal subpart).
    std::size_t j = i + 1;
    bool ok = true;
    for (std::size_t k = 0; k < need; ++k, ++j) {
      const unsigned char lower = k == 0 ? lo : 0x80;
      const unsigned char upper = k == 0 ? hi : 0xBF;
      if (j >= n || s[j] < lower || s[j] > upper) {
        ok = false;
        break;
      }
    }
    if (ok) {
      out.append(bytes.substr(i, j - i));
    } else {
      out += kReplacement;
    }
    // On failure j stops at the offending byte, which is read again as a new start. Example: E2 82
    // 41 gives one U+FFFD and then A.
    i = j;
  }
  return out;
}

}  // namespace base
