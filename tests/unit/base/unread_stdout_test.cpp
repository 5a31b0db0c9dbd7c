// Standard output a pipe that nobody reads, as under a launcher that never drains it or a
// terminal paused with Ctrl+S: logging goes on, and once the pipe is read again the records
// that did not fit are accounted for.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>
#include <string>

#include "base/log.hpp"

namespace {

using namespace std::chrono_literals;

TEST(LogRecords, AnUnreadStandardOutputHoldsUpNoLogger) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  ASSERT_GE(saved, 0);
  ASSERT_EQ(::dup2(pipe_fds[1], STDOUT_FILENO), STDOUT_FILENO);

  // About 2 MB of records, far more than a pipe holds.
  auto flood = std::async(std::launch::async, [] {
    for (int i = 0; i < 20000; ++i) base::log_info("flood " + std::string(100, 'x'));
  });
  const bool flooded = flood.wait_for(60s) == std::future_status::ready;

  // Read the pipe until a marker logged after the flood comes through, so every writer gets
  // going again, then give the test its standard output back.
  ::fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
  std::string seen;
  char buffer[65536];
  while (seen.find("marker") == std::string::npos) {
    const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n > 0) {
      seen.append(buffer, static_cast<std::size_t>(n));
      if (seen.size() > 4096) seen.erase(0, seen.size() - 4096);
      continue;
    }
    // Drained for now: a marker logged now comes through once everything before it has.
    if (flood.wait_for(0s) == std::future_status::ready) base::log_info("marker");
    std::this_thread::sleep_for(5ms);
  }
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
  EXPECT_TRUE(flooded) << "logging waited for the pipe's reader";
}

}  // namespace
