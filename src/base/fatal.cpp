#include "base/fatal.hpp"

#include <unistd.h>

#include <cstdio>

namespace base {

void fatal(std::string_view message) {
  std::fflush(stdout);
  std::fprintf(stderr, "fatal: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  _exit(101);
}

}  // namespace base
