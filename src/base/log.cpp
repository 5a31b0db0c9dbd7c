#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "base/console_output.hpp"
#include "base/line_outlet.hpp"
#include "base/log_file.hpp"
#include "base/utf8.hpp"

namespace base {

const char* level_name(Level level) {
  switch (level) {
    case Level::Error:
      return "ERROR";
    case Level::Warn:
      return "WARN";
    case Level::Info:
      return "INFO";
    case Level::Debug:
      return "DEBUG";
    case Level::Trace:
      return "TRACE";
  }
  return "INFO";
}

namespace {

// One record is one line: a line break or another control character in a text (C0, DEL, and
// the C1 range written in UTF-8 as C2 80..9F) is written as an escape instead, and bytes that
// are not UTF-8 as U+FFFD, so the log stays text whatever a path or a page holds.
void append_escaped(std::string& line, std::string_view raw) {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::string valid = utf8_lossy(raw);
  const std::string_view text = valid;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else if (c == '\t') {
      line += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      line += "\\x";
      line += kHex[c >> 4];
      line += kHex[c & 0xf];
    } else if (c == 0xc2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      const auto code = static_cast<unsigned char>(text[++i]);
      line += "\\u00";
      line += kHex[code >> 4];
      line += kHex[code & 0xf];
    } else {
      line += static_cast<char>(c);
    }
  }
}

}  // namespace

std::string format_log_line(std::chrono::system_clock::time_point when, Level level,
                            std::string_view target, std::string_view message) {
  // The calendar from <chrono>: no gmtime_r (POSIX) or gmtime_s (Windows) to choose between.
  using namespace std::chrono;
  const auto seconds = floor<std::chrono::seconds>(when);
  const auto day = floor<days>(seconds);
  const year_month_day date{day};
  const hh_mm_ss time{seconds - day};
  char stamp[96];
  std::snprintf(stamp, sizeof stamp, "[%04d-%02u-%02u][%02d:%02d:%02d]",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
  std::string line;
  line.reserve(48 + target.size() + message.size());
  line += stamp;
  line += '[';
  line += level_name(level);
  line += "][";
  append_escaped(line, target);
  line += "] ";
  append_escaped(line, message);
  line += '\n';
  return line;
}

LogFile::LogFile(std::filesystem::path path, std::uintmax_t limit)
    : path_(std::move(path)), limit_(limit) {
  std::error_code ec;
  std::filesystem::create_directories(path_.parent_path(), ec);
  const auto size = std::filesystem::file_size(path_, ec);
  size_ = ec ? 0 : size;
  if (size_ >= limit_) start_anew();
}

void LogFile::start_anew() {
  std::error_code ec;
  std::filesystem::remove(path_, ec);
  size_ = 0;
}

void LogFile::append(std::string_view line) {
  std::lock_guard lock(mutex_);
  if (size_ + line.size() > limit_) start_anew();
  std::ofstream out(path_, std::ios::binary | std::ios::app);
  if (!out) return;
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
  if (out) size_ += line.size();
}

namespace {
std::mutex g_sink_mutex;
std::unique_ptr<LogFile> g_file;

// What standard output may hold back while nobody reads it; the file keeps every record.
constexpr std::size_t kConsoleBudget = 256 * 1024;

std::string dropped_note(std::uint64_t count) {
  return format_log_line(
      std::chrono::system_clock::now(), Level::Warn, kAppTarget,
      "standart çıktı okunmadı: " + std::to_string(count) + " kayıt yalnız günlük dosyasında");
}

// Never destroyed: its thread may wait for ever on a reader that never reads, and must not hold
// up the exit.
LineOutlet& console() {
  static LineOutlet* outlet = [] {
    auto* made = new LineOutlet(write_console, kConsoleBudget, dropped_note);
    std::atexit([] { (void)flush_log_output(std::chrono::milliseconds(500)); });
    return made;
  }();
  return *outlet;
}
}  // namespace

void open_log_file(const std::filesystem::path& path) {
  auto file = std::make_unique<LogFile>(path);
  std::lock_guard lock(g_sink_mutex);
  g_file = std::move(file);
}

void write_log_record(Level level, std::string_view target, std::string_view message) {
  std::string line = format_log_line(std::chrono::system_clock::now(), level, target, message);
  std::lock_guard lock(g_sink_mutex);
  if (g_file) g_file->append(line);
  // Handed over under the lock, so standard output keeps the file's order.
  console().push(std::move(line));
}

bool flush_log_output(std::chrono::milliseconds limit) { return console().flush(limit); }

}  // namespace base
