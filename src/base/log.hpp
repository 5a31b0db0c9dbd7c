#pragma once
// Log records go to the log file (see log_file.hpp) and to standard output. Standard output is
// written by a thread of its own: a reader that stops reading never holds up whoever logs.
#include <chrono>
#include <string_view>

namespace base {

enum class Level { Error, Warn, Info, Debug, Trace };

// The target of the program's own records.
inline constexpr std::string_view kAppTarget = "zevrik_desktop_lib";

void write_log_record(Level level, std::string_view target, std::string_view message);

// Waits at most `limit` until standard output has taken (or dropped) the records so far.
bool flush_log_output(std::chrono::milliseconds limit);

inline void log_error(std::string_view m) { write_log_record(Level::Error, kAppTarget, m); }
inline void log_warn(std::string_view m) { write_log_record(Level::Warn, kAppTarget, m); }
inline void log_info(std::string_view m) { write_log_record(Level::Info, kAppTarget, m); }
inline void log_debug(std::string_view m) { write_log_record(Level::Debug, kAppTarget, m); }

}  // namespace base
