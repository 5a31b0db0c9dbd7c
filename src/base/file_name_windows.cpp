/*
 * Compares the native UTF-16 names ordinally through CompareStringOrdinal, with case ignored, so
 * no locale rules apply.
 */
#include <windows.h>

#include "base/file_name.hpp"

namespace base {

bool same_file_name(const std::filesystem::path& a, const std::filesystem::path& b) {
  const auto& x = a.native();
  const auto& y = b.native();
  return ::CompareStringOrdinal(x.c_str(), static_cast<int>(x.size()), y.c_str(),
                                static_cast<int>(y.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace base
