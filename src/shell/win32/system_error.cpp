/*
 * Turns a Win32 error code into the system's message text, trims it, converts it to UTF-8 and
 * appends the number; last_error_text feeds it GetLastError.
 */
#include "shell/win32/system_error.hpp"

#include <windows.h>

#include "shell/win32/wide_text.hpp"

namespace shell::win32_backend {

std::string system_error_text(const std::string& what, unsigned long code) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring message = n > 0 && buffer ? std::wstring(buffer, n) : std::wstring();
  if (buffer) LocalFree(buffer);
  // Trimming lets the text sit before " (error N)". For example, "Access is denied.\r\n" becomes
  // "Access is denied".
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  const std::string number = "error " + std::to_string(code);
  const auto text = to_utf8(message);
  // With no system text, or text that cannot be converted, only the number follows.
  if (!text || text->empty()) return what + " (" + number + ")";
  return what + ": " + *text + " (" + number + ")";
}

std::string last_error_text(const std::string& what) {
  return system_error_text(what, GetLastError());
}

}  // namespace shell::win32_backend
