#pragma once
// Line format and the size-limited log file.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "base/log.hpp"

namespace base {

inline constexpr std::uintmax_t kLogSizeLimit = 40000;

const char* level_name(Level level);

// "[YYYY-MM-DD][HH:MM:SS][LEVEL][target] message\n", date and time in UTC; control characters
// of target and message are written escaped (\n, \r, \t, \xNN, \u00NN), so a record is one line.
std::string format_log_line(std::chrono::system_clock::time_point when, Level level,
                            std::string_view target, std::string_view message);

// Appends lines to one file; when a line would take the file past the limit, and at opening
// when it is already at or past it, the file is deleted and begun anew.
class LogFile {
 public:
  explicit LogFile(std::filesystem::path path, std::uintmax_t limit = kLogSizeLimit);
  void append(std::string_view line);
  const std::filesystem::path& path() const { return path_; }

 private:
  void start_anew();
  std::filesystem::path path_;
  std::uintmax_t limit_;
  std::uintmax_t size_ = 0;
  std::mutex mutex_;
};

// Sends every record, from now on, to the log file as well as to standard output.
void open_log_file(const std::filesystem::path& path);

}  // namespace base
