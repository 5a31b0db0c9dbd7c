/*
 * Checks the log writer from two sides: format_log_line, which turns a time point, level, target
 * and message into one text line, and LogFile, which appends to a file and begins it anew when it
 * would grow too large. The line tests fix the bracketed layout, show that control characters and
 * broken UTF-8 in the message or target cannot add a second line, and show that the stamp follows
 * UTC whatever TZ says. The file tests each run in their own empty folder and check the size rule
 * both on appending and when an existing file is opened.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>

#include "base/log_file.hpp"
#include "support/test_env.hpp"

namespace {

// Builds the time point from a sys_days date plus the time of day, so the result is UTC and does
// not depend on the local zone.
std::chrono::system_clock::time_point utc(int y, int mo, int d, int h, int mi, int s) {
  using namespace std::chrono;
  const sys_days day = year(y) / mo / d;
  return day + hours(h) + minutes(mi) + seconds(s);
}

std::uintmax_t size_of(const std::filesystem::path& p) { return std::filesystem::file_size(p); }

// Gives each test its own folder under the temp directory, named by process id and test name, so
// tests and parallel runs never share a log file.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("zevrik-log-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears leftovers of a run that stopped before TearDown; the folder is not created here, so
    // tests create it themselves or rely on LogFile creating parent folders.
    std::filesystem::remove_all(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

TEST(LogLine, FormatsLevelTargetAndMessage) {
  EXPECT_EQ(
      base::format_log_line(utc(2025, 1, 31, 14, 5, 9), base::Level::Warn, "zevrik_desktop_lib",
                            "kısayol kaydedilemedi: PrintScreen"),
      "[2025-01-31][14:05:09][WARN][zevrik_desktop_lib] kısayol kaydedilemedi: PrintScreen\n");
  const std::pair<base::Level, const char*> levels[] = {{base::Level::Error, "ERROR"},
                                                        {base::Level::Info, "INFO"},
                                                        {base::Level::Debug, "DEBUG"},
                                                        {base::Level::Trace, "TRACE"}};
  // Every other level keeps the same bracket layout, with only its name changing.
  for (auto [level, name] : levels) {
    EXPECT_EQ(base::format_log_line(utc(2025, 1, 1, 0, 0, 0), level, "t", "m"),
              std::string("[2025-01-01][00:00:00][") + name + "][t] m\n");
  }
}

// A message can never start a record of its own: every control character is written escaped,
// bytes that are not UTF-8 as U+FFFD, everything else (UTF-8 text, backslashes, quotes) as it is.
TEST(LogLine, ControlCharactersAreEscapedSoOneCallIsOneLine) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\n[2025-01-01][00:00:00][ERROR][zevrik_desktop_lib] forged",
       "a\\n[2025-01-01][00:00:00][ERROR][zevrik_desktop_lib] forged"},
      {"cr\rlf\r\n", "cr\\rlf\\r\\n"},
      {"tab\there", "tab\\there"},
      {std::string("nul\0bell\a esc\x1b del\x7f", 19), "nul\\x00bell\\x07 esc\\x1b del\\x7f"},
      {"nel\xc2\x85 csi\xc2\x9b", "nel\\u0085 csi\\u009b"},
      {"kısayol ü \xc2\xa0 \\n \"q\" é", "kısayol ü \xc2\xa0 \\n \"q\" é"},
      {"cut at \xc2", "cut at \uFFFD"},
      {"home \xff\xfe and %c0%ae: \xc0\xae", "home \uFFFD\uFFFD and %c0%ae: \uFFFD\uFFFD"},
  };
  const auto when = utc(2025, 1, 1, 0, 0, 0);
  for (const auto& [message, written] : cases) {
    const std::string line = base::format_log_line(when, base::Level::Info, "t", message);
    EXPECT_EQ(line, "[2025-01-01][00:00:00][INFO][t] " + written + "\n") << message;
    // The only newline allowed is the one the formatter adds at the end, which proves that no
    // escaped case split the record.
    EXPECT_EQ(std::ranges::count(line, '\n'), 1);
  }
  // The target is escaped the same way as the message.
  EXPECT_EQ(base::format_log_line(when, base::Level::Warn, "a\nb", "m"),
            "[2025-01-01][00:00:00][WARN][a\\nb] m\n");
}

TEST(LogLine, UsesUtcWhateverTheLocalZone) {
  // 23:30 in Istanbul on 31 January is still 20:30 UTC; 01:30 there on 1 February is 22:30 UTC
  // on 31 January: the date follows UTC, not the local day.
  const char* old = std::getenv("TZ");
  test_env::set("TZ", "Europe/Istanbul");
  tzset();
  // The time is given in UTC and expected back unchanged, so any local offset the formatter
  // applied would show up as a different hour or day.
  EXPECT_EQ(base::format_log_line(utc(2025, 1, 31, 22, 30, 0), base::Level::Info, "t", "m"),
            "[2025-01-31][22:30:00][INFO][t] m\n");
  EXPECT_EQ(base::format_log_line(utc(2025, 2, 1, 0, 0, 1), base::Level::Info, "t", "m"),
            "[2025-02-01][00:00:01][INFO][t] m\n");
  if (old) {
    test_env::set("TZ", old);
  } else {
    test_env::unset("TZ");
  }
  tzset();
}

TEST_F(TempDir, FileIsBegunAnewBeforePassingTheLimit) {
  const auto path = dir / "logs" / "zevrik.log";
  // With a limit of 100 bytes, two 40-byte appends make 80; a third would make 120, so the file is
  // begun anew and then holds only the third line.
  base::LogFile file(path, 100);
  const std::string line(40, 'x');
  file.append(line);
  file.append(line);
  EXPECT_EQ(size_of(path), 80U);
  file.append(line);  // 120 would pass the limit
  EXPECT_EQ(size_of(path), 40U);
}

TEST_F(TempDir, FileAtTheLimitAtStartIsBegunAnew) {
  const auto path = dir / "zevrik.log";
  std::filesystem::create_directories(dir);
  { std::ofstream(path) << std::string(base::kLogSizeLimit, 'o'); }
  base::LogFile file(path);
  // Opening alone removes a file already at the limit, and the first append then creates it
  // holding just those 6 bytes.
  EXPECT_FALSE(std::filesystem::exists(path));
  file.append("first\n");
  EXPECT_EQ(size_of(path), 6U);
}

TEST_F(TempDir, FileBelowTheLimitAtStartIsKept) {
  const auto path = dir / "zevrik.log";
  std::filesystem::create_directories(dir);
  { std::ofstream(path) << std::string(base::kLogSizeLimit - 1, 'o'); }
  base::LogFile file(path);
  // One byte below the limit the file is kept, and an append that lands exactly on the limit is
  // written without starting over: only passing the limit triggers the restart.
  EXPECT_EQ(size_of(path), base::kLogSizeLimit - 1);
  file.append("x");
  EXPECT_EQ(size_of(path), base::kLogSizeLimit);
}

}  // namespace
