/*
 * Writes the message to standard error after up to 200 ms of log flushing, then exits.
 */
#include "base/fatal.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "base/log.hpp"

namespace base {

void fatal(std::string_view message) {
  (void)flush_log_output(std::chrono::milliseconds(200));
  std::fprintf(stderr, "fatal: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  // _exit skips atexit handlers, static destructors and stdio flushing, which is why standard
  // error is flushed by hand first.
  _exit(101);
}

}  // namespace base
