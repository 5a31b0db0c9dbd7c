#pragma once
// Standard output as the log's second copy.
#include <string_view>

namespace base {

// Writes the bytes whole to standard output, waiting while it is full; false when it is gone
// (closed, or a pipe whose reader went away). Call it only from a thread that may wait.
bool write_console(std::string_view bytes);

}  // namespace base
