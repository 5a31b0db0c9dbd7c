#pragma once
// Paths to and from UTF-8 text, the program's own encoding for names (pages, JSON, the log).
// On Linux the bytes stay as they are; on Windows they go through UTF-16, where std::filesystem
// would read a narrow string in the ANSI code page and garble every other letter.
#include <filesystem>
#include <string>
#include <string_view>

namespace base {

// The path that UTF-8 text names; an invalid sequence stands for U+FFFD, as utf8_lossy makes it.
std::filesystem::path path_from_utf8(std::string_view text);

// The path as UTF-8 text; on Windows a name that is not valid UTF-16 gives U+FFFD for it.
std::string utf8_name(const std::filesystem::path& path);

}  // namespace base
