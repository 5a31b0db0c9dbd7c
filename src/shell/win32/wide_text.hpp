#pragma once
// UTF-8, the program's text, to and from UTF-16, the text of every Win32 call.
#include <optional>
#include <string>
#include <string_view>

namespace shell::win32_backend {

// None when the bytes are not valid UTF-8.
std::optional<std::wstring> to_wide(std::string_view utf8);
// Invalid UTF-8 sequences become U+FFFD: for texts that are only shown.
std::wstring to_wide_lossy(std::string_view utf8);
// None when the text holds a lone surrogate.
std::optional<std::string> to_utf8(std::wstring_view wide);

}  // namespace shell::win32_backend
