/*
 * Converts between UTF-8 and UTF-16 in two passes, measuring the output first and then filling it.
 * The strict flags make invalid input fail instead of being silently replaced. to_wide_lossy
 * repairs bad input before converting.
 */
#include "shell/win32/wide_text.hpp"

#include <windows.h>

#include <climits>

#include "base/utf8.hpp"

namespace shell::win32_backend {

std::optional<std::wstring> to_wide(std::string_view utf8) {
  // Empty input is handled first because the API reports zero characters for it, which would read
  // as failure.
  if (utf8.empty()) return std::wstring();
  // The API takes an int length, so longer input cannot be converted.
  if (utf8.size() > INT_MAX) return std::nullopt;
  const int size = static_cast<int>(utf8.size());
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), n);
  return wide;
}

std::wstring to_wide_lossy(std::string_view utf8) {
  if (auto wide = to_wide(utf8)) return *wide;
  // The repaired text is converted again; if that still fails, the result is an empty string.
  return to_wide(base::utf8_lossy(utf8)).value_or(std::wstring());
}

std::optional<std::string> to_utf8(std::wstring_view wide) {
  if (wide.empty()) return std::string();
  if (wide.size() > INT_MAX) return std::nullopt;
  const int size = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, nullptr, 0,
                                    nullptr, nullptr);
  if (n <= 0) return std::nullopt;
  std::string utf8(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, utf8.data(), n, nullptr,
                      nullptr);
  return utf8;
}

}  // namespace shell::win32_backend
