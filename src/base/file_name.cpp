/*
 * Compares two paths by their native strings, byte for byte, without normalising either.
 */
#include "base/file_name.hpp"

namespace base {

bool same_file_name(const std::filesystem::path& a, const std::filesystem::path& b) {
  return a.native() == b.native();
}

}  // namespace base
