#include <io.h>

#include <cerrno>
#include <climits>

#include "base/console_output.hpp"

namespace base {

bool write_console(std::string_view bytes) {
  while (!bytes.empty()) {
    const unsigned chunk = bytes.size() > INT_MAX ? INT_MAX : static_cast<unsigned>(bytes.size());
    const int n = ::_write(1, bytes.data(), chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;  // a windowed program has no standard output at all
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace base
