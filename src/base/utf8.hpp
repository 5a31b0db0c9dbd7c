#pragma once
// Texts from outside (pages, files, file names, the service) may hold any bytes; what the
// program writes as text (replies, log records, JSON) must be valid UTF-8.
#include <string>
#include <string_view>

namespace base {

// The bytes as text, every invalid UTF-8 sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace base
