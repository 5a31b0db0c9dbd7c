#pragma once
#include <string_view>

namespace base {

// Ends the process with status 101 after writing the message to standard error.
[[noreturn]] void fatal(std::string_view message);

}  // namespace base
